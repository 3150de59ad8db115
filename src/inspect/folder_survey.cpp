#include "inspect/folder_survey.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "inspect/file_access.h"
#include "inspect/reading_stop.h"

namespace {

namespace fs = std::filesystem;

// A card holds a few thousand files at most; a walk that meets far more is in the wrong place
// (a whole disk) and stops rather than keep the window waiting.
constexpr size_t kMostEntries = 200000;

bool IsStreamName(const std::string& extension) {
  return extension == ".MTS" || extension == ".M2TS";
}

std::string Extension(const fs::path& file) {
  return UpperCase(file.extension().string());
}
std::string Stem(const fs::path& file) {
  return UpperCase(file.stem().string());
}

void AddToCard(CardFolder& card, const fs::path& file) {
  const std::string folder = UpperCase(file.parent_path().filename().string());
  const std::string extension = Extension(file);
  if (folder == "PLAYLIST" && (extension == ".MPLS" || extension == ".MPL")) {
    card.playlists[Stem(file)] = file;
  } else if (folder == "CLIPINF" && (extension == ".CLPI" || extension == ".CPI")) {
    card.clip_infos[Stem(file)] = file;
  } else if (folder == "STREAM" && IsStreamName(extension)) {
    card.streams[Stem(file)] = file;
  }
}

void AddIndex(CardFolder& card, const fs::path& file) {
  const std::string name = UpperCase(file.filename().string());
  if (name == "INDEX.BDMV" || name == "INDEX.BDM") card.index = file;
}

// The card a file belongs to: its own BDMV folder for the index, its grandparent for the
// files in PLAYLIST, CLIPINF and STREAM.
CardFolder* OwningCard(std::map<fs::path, CardFolder>& cards, const fs::path& file) {
  auto card = cards.find(file.parent_path());
  if (card != cards.end()) {
    AddIndex(card->second, file);
    return &card->second;
  }
  card = cards.find(file.parent_path().parent_path());
  if (card == cards.end()) return nullptr;
  AddToCard(card->second, file);
  return &card->second;
}

// A clip of an XAVC S card, its sidecar or the card's clip index: the file's folders, not the
// folder the user chose, tell, so that a card, its PRIVATE folder or its CLIP folder all read
// alike.
bool AddToXavc(std::map<fs::path, XavcFolder>& folders, const fs::path& file) {
  const fs::path parent = file.parent_path();
  const std::string extension = Extension(file);
  if (UpperCase(parent.filename().string()) == "M4ROOT" &&
      UpperCase(file.filename().string()) == "MEDIAPRO.XML") {
    XavcFolder& folder = folders[parent];
    folder.m4root = parent;
    folder.media_profile = file;
    return true;
  }
  if (UpperCase(parent.filename().string()) != "CLIP" ||
      UpperCase(parent.parent_path().filename().string()) != "M4ROOT" ||
      (extension != ".MP4" && extension != ".XML")) {
    return false;
  }
  XavcFolder& folder = folders[parent.parent_path()];
  folder.m4root = parent.parent_path();
  (extension == ".MP4" ? folder.clips : folder.sidecars)[Stem(file)] = file;
  return true;
}

// Cameras of every make keep their MP4 and MOV files below DCIM (DCIM/100CANON/MVI_0001.MP4);
// elsewhere such files are more likely results than recordings, and are left alone.
bool IsDcimMovie(const fs::path& file) {
  const std::string extension = Extension(file);
  if (extension != ".MP4" && extension != ".MOV") return false;
  for (const fs::path& component : file.parent_path()) {
    if (UpperCase(component.string()) == "DCIM") return true;
  }
  return false;
}

// A folder the walk cannot list is passed over with a note, rather than ending the walk or
// leaving its files to look missing; a card remembers why its STREAM folder could not be read.
bool PassOverUnlisted(const fs::path& subfolder, const fs::path& folder,
                      std::map<fs::path, CardFolder>& cards, FolderSurvey& survey) {
  const std::string reason = ListingReason(subfolder);
  if (reason.empty()) return false;
  survey.notes.push_back(ShownPath(subfolder, folder) + ": the folder cannot be read (" + reason +
                         "); its files are left out");
  const auto card = cards.find(subfolder.parent_path());
  if (card != cards.end() && UpperCase(subfolder.filename().string()) == "STREAM") {
    card->second.streams_unreadable = reason;
  }
  return true;
}

}  // namespace

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ShownPath(const fs::path& file, const fs::path& folder) {
  const fs::path inside = file.lexically_relative(folder);
  return inside.empty() ? file.string() : inside.string();
}

FolderSurvey SurveyFolder(const fs::path& folder) {
  FolderSurvey survey;
  std::error_code error;
  std::vector<fs::path> files;
  std::map<fs::path, CardFolder> cards;
  if (UpperCase(folder.filename().string()) == "BDMV") cards[folder].bdmv = folder;

  // The iterator does not descend into linked folders unless told to; linked files are
  // passed over here, so that a link can never bring in a file from outside.
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                        error);
  size_t entries = 0;
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    if (ReadingStopped()) break;
    if (++entries > kMostEntries) {
      survey.notes.push_back(ShownPath(folder, folder) +
                             ": too many files to be a card; only the first were looked at");
      break;
    }
    const fs::directory_entry& entry = *walk;
    std::error_code kind_error;
    if (entry.is_symlink(kind_error)) continue;
    if (entry.is_directory(kind_error)) {
      if (UpperCase(entry.path().filename().string()) == "BDMV")
        cards[entry.path()].bdmv = entry.path();
      if (PassOverUnlisted(entry.path(), folder, cards, survey)) walk.disable_recursion_pending();
    } else if (entry.is_regular_file(kind_error)) {
      files.push_back(entry.path());
    }
  }
  if (error) {
    survey.notes.push_back(ShownPath(folder, folder) + ": cannot be read to the end (" +
                           error.message() + ")");
  }

  // Folders come before their contents in the walk, but a file's card is looked up only once
  // every BDMV folder is known, whatever order the walk took.
  std::map<fs::path, XavcFolder> xavc_folders;
  for (const fs::path& file : files) {
    if (AddToXavc(xavc_folders, file)) continue;
    if (IsDcimMovie(file)) {
      survey.dcim_movies.push_back(file);
      continue;
    }
    const CardFolder* card = OwningCard(cards, file);
    const bool card_stream =
        card && card->streams.contains(Stem(file)) && card->streams.at(Stem(file)) == file;
    if (!card_stream && IsStreamName(Extension(file))) survey.loose_streams.push_back(file);
  }
  std::sort(survey.loose_streams.begin(), survey.loose_streams.end());
  for (auto& [path, card] : cards) survey.cards.push_back(std::move(card));
  for (auto& [path, folder] : xavc_folders) survey.xavc_folders.push_back(std::move(folder));
  std::sort(survey.dcim_movies.begin(), survey.dcim_movies.end());
  return survey;
}
