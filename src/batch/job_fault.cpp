#include "batch/job_fault.h"

std::string JobFault(const JobOutcome& job, bool in_temporary, const char* source_fault) {
  switch (job.failure) {
    case JobFailure::kNone:
      return {};
    case JobFailure::kCannotCreate:
    case JobFailure::kWriteFailed:
      return DescribeFailure(job) + (in_temporary ? " in the folder for intermediate files" : "");
    case JobFailure::kEncoderFailed:
    case JobFailure::kRunaway:
      return DescribeFailure(job);
    default:
      return source_fault;
  }
}
