#pragma once

// A job's plan: the working values of its encoders, worked out from its request once its
// inputs are open. The inputs gave their own sizes, rates and channels; where the request
// says something, it wins.

#include "engine/job/job_settings.h"

void PlanJob(JobSettings& settings);
