#pragma once

// What the card reader finds below a folder: the card structures (BDMV folders, with their
// playlists, clip information and stream files; XAVC S folders, with their clips and XML
// sidecars), the MP4 and MOV files a camera keeps in DCIM, and every other transport-stream
// file. Only regular files count; symbolic links, to files or folders, are passed over.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct CardFolder {
  std::filesystem::path bdmv;                  // the BDMV folder
  std::optional<std::filesystem::path> index;  // index.bdmv, or INDEX.BDM
  // By upper-case name without extension, as a playlist names its clips ("00001").
  std::map<std::string, std::filesystem::path> playlists;   // PLAYLIST/*.mpls, *.MPL
  std::map<std::string, std::filesystem::path> clip_infos;  // CLIPINF/*.clpi, *.CPI
  std::map<std::string, std::filesystem::path> streams;     // STREAM/*.m2ts, *.MTS
  std::string streams_unreadable;  // why the STREAM folder cannot be listed; empty when it can
};

// An XAVC S card's M4ROOT folder. Its THMBNL and SUB folders hold thumbnails and proxies of
// the clips, not recordings, and are not looked at.
struct XavcFolder {
  std::filesystem::path m4root;
  // By upper-case name without extension.
  std::map<std::string, std::filesystem::path> clips;     // CLIP/*.MP4 ("C0001")
  std::map<std::string, std::filesystem::path> sidecars;  // CLIP/*.XML ("C0001M01")
  std::optional<std::filesystem::path> media_profile;     // MEDIAPRO.XML
};

struct FolderSurvey {
  std::vector<CardFolder> cards;
  std::vector<XavcFolder> xavc_folders;
  std::vector<std::filesystem::path> dcim_movies;    // .mp4 and .mov below a DCIM folder
  std::vector<std::filesystem::path> loose_streams;  // .mts and .m2ts outside STREAM folders
  std::vector<std::string> notes;
};

FolderSurvey SurveyFolder(const std::filesystem::path& folder);

// Upper case, the way the names on a card are compared.
std::string UpperCase(std::string text);

// How a note names a file: its path inside the chosen folder.
std::string ShownPath(const std::filesystem::path& file, const std::filesystem::path& folder);
