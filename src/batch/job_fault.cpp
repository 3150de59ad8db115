/*
 * Turns a job's failure into the text a row shows: a folder fault names the folder, an encoder or
 * source fault gives the failure's own description, and any other failure gives the caller's
 * `source_fault`.
 */
#include "batch/job_fault.h"

std::string JobFault(const JobOutcome& job, const std::string& folder, const char* source_fault) {
  switch (job.failure) {
    case JobFailure::kNone:
      return {};
    case JobFailure::kCannotCreate:
    case JobFailure::kWriteFailed:
      return FolderFault(DescribeFailure(job), folder);
    case JobFailure::kEncoderFailed:
    case JobFailure::kEncodingFailed:
    case JobFailure::kRunaway:
    case JobFailure::kSourceChanged:
      return DescribeFailure(job);
    default:
      return source_fault;
  }
}

std::string FolderFault(const std::string& reason, const std::string& folder) {
  if (folder.empty()) return reason;
  // "disk full" reads as "disk full in /videos"; any other reason is followed by a colon and the
  // folder; an empty folder leaves the reason alone.
  return reason + (reason == "disk full" ? " in " : ": ") + folder;
}

std::string IntermediateFolderName(const std::filesystem::path& folder) {
  return "the folder for intermediate files, " + folder.string();
}
