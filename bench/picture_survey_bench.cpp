// Surveys a recording's pictures as a conversion does before it deinterlaces, for timing the
// survey against the conversion. Prints what the pictures were found to be.
// Usage: tovalin_picture_survey_bench RECORDING

#include <cstdio>

#include "engine/picture_kind_survey.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tovalin_picture_survey_bench RECORDING\n");
    return 2;
  }
  std::printf("%s\n", DescribePictureKind(SurveyPictureKind(argv[1])));
  return 0;
}
