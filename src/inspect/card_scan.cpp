/*
 * Lists the recordings under a chosen folder. The path is made plain, the folder is surveyed, and
 * each card's playlists are read first, so that `claimed` holds the stream files they account for.
 * A card's unclaimed streams then join the loose ones, and XAVC S folders and DCIM movies are
 * read. The loose files are joined by their time stamps, and only after that can doubted shots
 * give their dates to the recordings the joining made.
 */
#include "inspect/card_scan.h"

#include <set>
#include <system_error>

#include "inspect/card_playlists.h"
#include "inspect/dcim_scenes.h"
#include "inspect/folder_survey.h"
#include "inspect/loose_files.h"
#include "inspect/reading_stop.h"
#include "inspect/xavc_clips.h"

namespace {

// "card/./" and "card" name the same files, and a folder's own name decides whether it is a
// card's BDMV folder.
std::filesystem::path PlainFolder(const std::filesystem::path& chosen) {
  std::error_code error;
  // `absolute` can fail, for instance when the working folder cannot be found; the chosen path,
  // made lexically plain, is used instead.
  std::filesystem::path folder = std::filesystem::absolute(chosen, error).lexically_normal();
  if (error) folder = chosen.lexically_normal();
  // "card/" normalizes to a path with an empty file name, and this drops the separator. A root
  // such as "/" has no relative path and stays as it is.
  if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

}  // namespace

CardScan FindRecordings(const std::filesystem::path& chosen) {
  CardScan scan;
  const std::filesystem::path folder = PlainFolder(chosen);
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    scan.notes.push_back(folder.string() + ": not a folder that can be read");
    return scan;
  }
  const FolderSurvey survey = SurveyFolder(folder);
  scan.notes = survey.notes;

  std::set<std::filesystem::path> claimed;
  std::vector<DoubtedShot> doubted;
  // This is a copy so that each card's unclaimed streams can be added after it.
  std::vector<std::filesystem::path> loose = survey.loose_streams;
  for (const CardFolder& card : survey.cards) {
    if (ReadingStopped()) break;
    ReadCardPlaylists(card, folder, scan, claimed, doubted);
    for (const auto& [name, stream] : card.streams) {
      // This check runs after this card's playlists have been read, so the only streams added are
      // those that no believed shot used.
      if (!claimed.contains(stream)) loose.push_back(stream);
    }
  }
  for (const XavcFolder& xavc : survey.xavc_folders) {
    if (ReadingStopped()) break;
    ReadXavcClips(xavc, folder, scan);
  }
  ReadDcimMovies(survey.dcim_movies, folder, scan);
  JoinLooseFiles(std::move(loose), folder, scan);
  // This must follow JoinLooseFiles, because it dates only recordings that did not come from a
  // playlist.
  DateDoubtedShots(doubted, scan.recordings);
  return scan;
}
