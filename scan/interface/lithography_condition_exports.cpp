// The controller condition into the host's lithography job records: each
// job record embeds the condition block of dl_GetCurrentSPMCondition; a C
// export cannot be overloaded, so each record has an export of its own.
#include "vorlan/scanlib_lithography.h"

#include "base/data_items.h"
#include "base/messages.h"
#include "platform/kolt_unit.h"
#include "scan/hardware/lift_z.h"
#include "scan/hardware/spm_condition_record.h"
#include "scan/procedures/lithography/lithography_state.h"

namespace {

void TraceExport(const char* name) { ShowMessageOrTrace(2, nullptr, name, "", 0); }

constexpr i32 kDefaultLineStartY = 384;
constexpr i32 kDefaultLineEndY = 640;
constexpr i32 kDefaultLineX = 512;

// Reads the condition first, because the default line length comes from its scan size. A null job
// must be caught by the caller.
void FillLineTrace(wint_LineTraceDataType* job) {
  dl_GetCurrentSPMCondition(&job->condition);
  const ImageHeaderType* parent = ParentImage();
  // The line already in the job is kept only while the parent image is still the current item.
  // Otherwise the current item becomes the parent and the line is reset to a default.
  if (!parent || parent != GetCurrentData()) {
    TakeParentImage();
    // The default line is vertical and a quarter of the scan size long: a scan size of 1000 gives
    // a length of 250 and a travelY of -250, with Y running from 384 to 640.
    job->lineLength = job->condition.scanSize / 4.0;
    job->travelX = 0.0;
    job->travelY = -job->lineLength;
    job->Xs = job->Xe = kDefaultLineX;
    job->Ys = kDefaultLineStartY;
    job->Ye = kDefaultLineEndY;
  }
  // Refreshed on every call, even when the line itself is kept.
  job->setpoint = job->condition.setpoint;
  job->bias = job->condition.bias;
}

// The current item becomes the parent image; the job's condition block is
// filled.
template <typename Job>
void TakeJobCondition(const char* name, Job* job) {
  // The call is traced even when the job is null; the parent image is not changed in that case.
  TraceExport(name);
  if (!job) return;
  TakeParentImage();
  dl_GetCurrentSPMCondition(&job->condition);
}

}  // namespace

void dl_GetCurrentSPMConditionVector(wint_VectorLithographDataType* job) {
  TakeJobCondition("dl_GetCurrentSPMConditionVector", job);
}

void dl_GetCurrentSPMConditionPulse(wint_PulseLithographDataType* job) {
  TakeJobCondition("dl_GetCurrentSPMConditionPulse", job);
}

void dl_GetCurrentSPMConditionTrace(wint_TraceLithographDataType* job) {
  TakeJobCondition("dl_GetCurrentSPMConditionTrace", job);
}

void dl_GetCurrentSPMConditionLineTrace(wint_LineTraceDataType* job) {
  TraceExport("dl_GetCurrentSPMConditionLineTrace");
  if (job) FillLineTrace(job);
}

void dl_GetCurrentSPMConditionDPAT(wint_DPATDataType* job) {
  TraceExport("dl_GetCurrentSPMConditionDPAT");
  if (!job) return;
  // The lift settings are written before the condition is captured, and the job is filled last. A
  // null job returns above, before any setting is touched.
  stm_setLiftHeight(0.0);
  stm_setLiftAmp(KOLTParam.GetAmpV(-1, 0));
  CaptureSPMCondition();
  FillLineTrace(&job->line);
}

void dl_GetCurrentSPMConditionMap(wint_MapLithographDataType* job) {
  TraceExport("dl_GetCurrentSPMConditionMap");
  if (!job) return;
  TakeParentImage();
  // This job takes single fields instead of the whole block, so the condition is read into a
  // zeroed local and copied across, the gain and sample-hold values being cast to 16 bits.
  wint_SPMConditionDataType c{};
  dl_GetCurrentSPMCondition(&c);
  job->highBias = c.highBias;
  job->stage = c.stage;
  job->afmMode = c.afmMode;
  job->restSetpoint = c.setpoint;
  job->restBias = c.bias;
  job->restGain = static_cast<i16>(c.preampGain);
  job->restSampleHold = static_cast<u16>(c.mainSampleHold);
  job->version = 700.0f;
  job->scanSize = c.scanSize;
  job->clockType = c.clockType;
}
