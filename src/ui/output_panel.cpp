/*
 * Builds the "Output directory" group and registers each widget with the ControlIndex through
 * Named. It also readies a chosen folder before a batch. The two radio buttons choose between
 * saving beside each recording and saving into the folder field, which takes typed text as well as
 * Browse. PrepareOutputFolder makes a missing folder and checks that it can be written. It returns
 * a reason a person can read when the folder cannot take results, and an empty string when it can.
 */
#include "ui/output_panel.h"

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <system_error>

#include "ui/window_ids.h"

namespace {

// Wraps the path in curly quotation marks for the messages below, e.g. “/home/me/out”.
std::string Quoted(const std::filesystem::path& folder) {
  return "\u201c" + folder.string() + "\u201d";
}

}  // namespace

OutputPanel BuildOutputPanel(ControlIndex& controls) {
  OutputPanel panel;
  panel.group = Named(new QGroupBox(QStringLiteral("Output directory")), 1007, controls);
  panel.beside_source = Named(new QRadioButton(QStringLiteral("Save beside each &recording")),
                              control::kSaveBesideSource, controls);
  panel.into_folder = Named(new QRadioButton(QStringLiteral("Save &here:")), control::kSaveHere,
                            controls, "Save in the output folder");
  // Typed or pasted as well as picked: it is checked when a batch starts.
  panel.folder = Named(new QLineEdit, control::kOutputFolder, controls, "Output folder");
  panel.folder->setClearButtonEnabled(true);
  panel.browse = Named(new QPushButton(QStringLiteral("&Browse…")), control::kBrowse, controls,
                       "Choose the output folder");
  // No button answers Enter: typed into a field, it would start or stop a batch.
  panel.browse->setAutoDefault(false);
  panel.naming = Named(new QComboBox, control::kNaming, controls, "How results are named");
  // Entries go in array order, so an index in the box is an index into kNamingList.
  for (const char* entry : kNamingList) panel.naming->addItem(QString::fromUtf8(entry));
  panel.folder_per_day =
      Named(new QCheckBox(QStringLiteral("A folder per da&y")), control::kFolderPerDay, controls);
  panel.sidecar =
      Named(new QCheckBox(QStringLiteral("&XMP sidecar")), control::kSidecar, controls,
            "XMP sidecar: a file beside each result with the shot's date, place and camera");

  auto* grid = new QGridLayout(panel.group);
  grid->addWidget(panel.beside_source, 0, 0, 1, 4);
  grid->addWidget(panel.into_folder, 1, 0);
  // The folder field spans the two middle columns, and column 2 alone takes spare width, so the
  // field widens with the window.
  grid->addWidget(panel.folder, 1, 1, 1, 2);
  grid->addWidget(panel.browse, 1, 3);
  grid->addWidget(BuddyLabel("&Names:", panel.naming, 1037, controls), 2, 0);
  grid->addWidget(panel.naming, 2, 1);
  grid->addWidget(panel.folder_per_day, 2, 2);
  grid->addWidget(panel.sidecar, 2, 3);
  grid->setColumnStretch(2, 1);
  return panel;
}

std::string PrepareOutputFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return "type or choose the folder the results go to";
  // A relative path would follow whatever the working folder happens to be.
  if (!folder.is_absolute()) return "give the output folder as a full path, not " + Quoted(folder);
  std::error_code error;
  // This error_code overload does not throw. A path that cannot be examined has an unknown status,
  // which does not count as existing, so it goes on to creation below.
  const std::filesystem::file_status status = std::filesystem::status(folder, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    return Quoted(folder) + " is a file, not a folder";
  }
  // Missing parent folders are made too. When that fails, the error code holds the system's reason
  // for the message.
  if (!std::filesystem::exists(status) && !std::filesystem::create_directories(folder, error)) {
    return "cannot make the output folder " + Quoted(folder) + ": " + error.message();
  }
  // Writing a new file into a folder needs both write and search (execute) permission on it.
  // access checks them with the process's real user and group ids.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    return "cannot write into the output folder " + Quoted(folder);
  }
  return {};
}
