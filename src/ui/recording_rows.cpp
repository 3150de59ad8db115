/*
 * Turns a recording's parts and its playlist date into the texts its row shows.
 */
#include "ui/recording_rows.h"

#include <QStringList>

QString JoinedFilesText(const std::vector<SourcePart>& parts) {
  QStringList names;
  for (const SourcePart& part : parts) names << QString::fromStdString(part.file.filename());
  return QStringLiteral("joins ") + names.join(QStringLiteral(", "));
}

QString JoinedFilesToolTip(const std::vector<SourcePart>& parts) {
  QStringList lines{QStringLiteral("One recording in %1 files:").arg(parts.size())};
  for (const SourcePart& part : parts) lines << QString::fromStdString(part.file.string());
  return lines.join('\n');
}

QString PlaylistDateText(const std::string& recorded_at) {
  QString text = QString::fromStdString(recorded_at);
  // "2021-01-17T17:33:17+05:30" becomes "2021-01-17 17:33:17+05:30"; a text with no T at index 10
  // is left as it is.
  if (text.size() > 10 && text[10] == u'T') text[10] = u' ';
  return text;
}
