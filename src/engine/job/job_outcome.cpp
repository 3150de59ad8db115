/*
 * Turns a job's outcome into words for the user: a failure's reason, with the kept system error
 * read for create and write failures, and the text and title of a message box.
 */
#include "engine/job/job_outcome.h"

#include <cerrno>
#include <cstring>

namespace {

// Maps an errno to words a user can act on: 0, when no system error was kept, gives the caller's
// own words; the disk-space, permission and existing-file codes are grouped into three short
// reasons; any other code falls to the C library's text for it.
std::string SystemReason(int error, const char* otherwise) {
  switch (error) {
    case 0:
      return otherwise;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "disk full";
    case EACCES:
    case EPERM:
    case EROFS:
      return "cannot write here";
    case EEXIST:
      return "a file of that name is already there";
    default:
      return std::strerror(error);
  }
}

}  // namespace

MessageText TextOf(JobMessage message) {
  switch (message) {
    case JobMessage::kNone:
      return {"", ""};
    case JobMessage::kScalerFailed:
      return {"Conversion critical error. Can't get resampling context.", "Conversion Error"};
    case JobMessage::kEncoderRefused:
      return {
          "Error while opening codec for output. maybe incorrect parameters such as "
          "bit_rate, rate, width or height",
          "Error"};
    case JobMessage::kResamplerFailed:
      return {"Error: Can not resample audio channels (Hz)", "Error"};
  }
  // Reached only for a value outside the enumerators, which a cast can make; it gives no message.
  return {"", ""};
}

std::string DescribeFailure(const JobOutcome& outcome) {
  switch (outcome.failure) {
    case JobFailure::kNone:
      return {};
    case JobFailure::kNoInput:
      return "the recording could not be opened";
    case JobFailure::kNoOutput:
      return "nothing to write in that format";
    case JobFailure::kCannotCreate:
      return SystemReason(outcome.system_error, "the file could not be made");
    case JobFailure::kWriteFailed:
      return SystemReason(outcome.system_error, "the file could not be written");
    case JobFailure::kUndecodable:
      return "no picture or sound that can be decoded";
    case JobFailure::kEncoderFailed:
      return "encoder could not open with these settings";
    case JobFailure::kEncodingFailed:
      return "the encoder failed at the end of the recording";
    case JobFailure::kSetupFailed:
      return "the conversion could not be set up";
    case JobFailure::kRunaway:
      return "the recording's time stamps are damaged";
    case JobFailure::kSourceChanged:
      return "a file of the recording changed while it was read (cut short, still being copied, "
             "or replaced)";
  }
  // As in TextOf, a value outside the enumerators gives empty text.
  return {};
}
