// The upgrade ladder of old headers: each revision enters at its first step
// and runs on through every later one, ending at revision 700/42.
#include <cfloat>
#include <cstring>
#include <initializer_list>

#include "base/acquisition_modes.h"
#include "base/afm_modes.h"
#include "base/data_sources.h"
#include "base/errors.h"
#include "base/file_sections.h"
#include "base/image_file.h"
#include "base/image_header.h"
#include "base/item_services.h"

namespace {

// The copy through memcpy lets a field sit at an odd offset, as the i16 at 693 does. T alone
// decides how many bytes are read, so callers name it.
template <typename T>
T Get(const ImageHeaderType* h, std::size_t off) {
  T v;
  std::memcpy(&v, reinterpret_cast<const u8*>(h) + off, sizeof v);
  return v;
}

// Counterpart of Get. Spell T out when passing a literal: Put<u16> with 0 clears two bytes, while
// a plain 0 would be an int and clear four.
template <typename T>
void Put(ImageHeaderType* h, std::size_t off, T v) {
  std::memcpy(reinterpret_cast<u8*>(h) + off, &v, sizeof v);
}

// Zeroes record bytes first..last (inclusive).
void Zero(ImageHeaderType* h, std::size_t first, std::size_t last) {
  std::memset(reinterpret_cast<u8*>(h) + first, 0, last - first + 1);
}

// The ranges may overlap, as when 32 bytes go from 2910 to 2914, so this needs memmove.
void Move(ImageHeaderType* h, std::size_t from, std::size_t to, std::size_t n) {
  u8* b = reinterpret_cast<u8*>(h);
  std::memmove(b + to, b + from, n);
}

// A new record's values for the blocks and times the ladder resets.
const ImageHeaderType& Fresh() {
  // One record serves all callers and is initialised again at each call, so the reference shows
  // the values of the latest call.
  static ImageHeaderType fresh;
  InitImageHeader(&fresh, 0, 0);
  return fresh;
}

void SetView3DDefaults(ImageHeaderType* h) {
  std::memcpy(h->view3D, Fresh().view3D, sizeof h->view3D);
}

void SetColourTableToOutputTable0(ImageHeaderType* h) {
  ReadOutputTable0(h->colourRed, h->colourGreen, h->colourBlue);
}

// Offset of a 32-bit word that is cleared for revisions up to 303, by StepC or by Entry for 301 to
// 303.
constexpr std::size_t kLegacyMoreDataAt = 844;

i32 LegacySourceBit(const ImageHeaderType* h) { return h->legacySourceBit842; }

// Every mapping image record's data-source code through `convert`.
void ConvertMappingSourceCodes(ImageHeaderType* h, u32 (*convert)(u32)) {
  // Without mapping data, or without a converter for the section, the codes stay as they are.
  const ImageFileSectionIo* io = GetImageFileSection(ImageFileSection::kMappingSet);
  if (h->mappingSetData && io && io->convertSourceCodes) io->convertSourceCodes(h, convert);
}
u32 TwoBecomesEight(u32 code) { return code == 2 ? 8 : code; }
u32 TwoBecomesFour(u32 code) { return code == 2 ? 4 : code; }

// Drops an attachment that an old header must not have, with its block.
void DropAttachment(ImageHeaderType* h, ImageFileSection s) {
  const ImageFileSectionIo* io = GetImageFileSection(s);
  if (io && io->release) io->release(h);
}

// Sorts imtype into the record's kind. StepE calls it for headers older than 405/47; loadImage
// later refuses a record whose kind is not kKindImage, so a code in the wrong list makes a file
// unloadable.
u32 KindFromImtype(ImageHeaderType* h, bool spectrum) {
  const int t = h->imtype;
  if ((t >= 0 && t <= 5) || t == 18 || t == 19 || t == 26 || t == 29 || (t >= 40 && t <= 44) ||
      t == 106 || t == 1024) {
    return 1;
  }
  if ((t >= 6 && t <= 11) || t == 20 || t == 21 || t == 27 || t == 30 || (t >= 100 && t <= 105)) {
    return 3;
  }
  if ((t >= 12 && t <= 17) || t == 22 || t == 24 || t == 25 || t == 31) return 2;
  if (t == 23) return 5;
  if (t == 32) return 4;
  // A code in no list is reported but does not stop the upgrade: imtype 50 gives kind 2 for a
  // spectrum and 1 otherwise.
  ReportError(kInternalError, "UpdateOldImageHeader rev=%d imtype=%d", h->RevNo, t);
  return spectrum ? 2 : 1;
}

// The data source by imtype; false leaves it unchanged.
bool SourceFromImtype(const ImageHeaderType* h, u32* source) {
  switch (h->imtype) {
    case 0:
    case 6:
    case 13:
    case 25: *source = 1; return true;
    case 1:
    case 4:
    case 7:
    case 10:
    case 12:
    case 15:
    case 24: *source = 2; return true;
    case 2:
    case 5:
    case 8:
    case 11: *source = 3; return true;
    case 3:
    case 9: *source = 7; return true;
    case 14:
    case 16: *source = 4; return true;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22: *source = 8; return true;
    case 23:
    // These two types do not fix the source themselves, so it comes from the header's source bit.
    // StepE calls this before it rewrites a bit of 2, so the bit is seen here with its old
    // meaning.
    case 32: *source = AdcSource2Channel(static_cast<u32>(LegacySourceBit(h))); return true;
    case 26:
    case 27:
    case 28: *source = 11; return true;
    case 29:
    case 30:
    case 31: *source = 10; return true;
    case 40:
    case 100: *source = 12; return true;
    case 41:
    case 101: *source = 13; return true;
    case 42:
    case 102: *source = 14; return true;
    case 43:
    case 103: *source = 15; return true;
    case 44:
    case 104: *source = 16; return true;
    case 105:
    case 106: *source = 20; return true;
    default: return false;
  }
}

// Names of the steps in running order; P stands between C and D. kUnknown is a revision with no
// entry.
enum Step { A, B, C, P, D, E, F, G, H, I, J, K, L, M, N, kUnknown };

// Upgrades one header in place. Each step works on what the earlier ones left, so their order
// matters. rev_ keeps the revision as it was read, while SubRevNo is looked up in the record at
// each test and may have been set to -1 on the way.
class Ladder {
 public:
  Ladder(ImageHeaderType* h, bool spectrum) : h_(h), rev_(h->RevNo), spectrum_(spectrum) {}

  // Returns the factor StepB noted, 1 for headers that do not need it. An unknown revision is
  // reported and the header stays unchanged. As an example, revision 407 enters at G and runs G to
  // N.
  f32 Run() {
    const Step first = Entry();
    if (first == kUnknown) {
      ReportError(kInternalError, "UpdateOldImageHeader %d", rev_);
      return 1.0f;
    }
    switch (first) {  // every step runs on into the next
      case A: StepA(); [[fallthrough]];
      case B: StepB(); [[fallthrough]];
      case C: StepC(); [[fallthrough]];
      case P: StepP(); [[fallthrough]];
      case D: StepD(); [[fallthrough]];
      case E: StepE(); [[fallthrough]];
      case F: StepF(); [[fallthrough]];
      case G: StepG(); [[fallthrough]];
      case H: StepH(); [[fallthrough]];
      case I: StepI(); [[fallthrough]];
      case J: StepJ(); [[fallthrough]];
      case K: StepK(); [[fallthrough]];
      case L: StepL(); [[fallthrough]];
      case M: StepM(); [[fallthrough]];
      case N: StepN(); break;
      case kUnknown: break;
    }
    return factor_;
  }

 private:
  // Older than the step's revision, or that revision with a lower
  // sub-revision.
  bool Old(i32 rev, i32 sub) const { return rev_ < rev || (rev_ == rev && h_->SubRevNo < sub); }

  // The entry step, after the revision's own first actions.
  Step Entry() {
    const i32 r = rev_;
    if (r == 0 || (r >= 100 && r <= 102)) {
      for (int i = 0; i < 256; ++i) h_->lut[i] = static_cast<u8>(i);
      // loadImage picks the 8-bit reader from the stored depth and widens those pixels to 16 bits
      // before the upgrade, so the depth may change only here, after the read.
      h_->bitsPerPixel = 16;
      return A;
    }
    if (r == 103) {
      h_->bitsPerPixel = 16;
      return A;
    }
    if (r == 104 || r == 105 || r == 300) return A;
    if (r == 200) return B;
    // A header that enters past a step misses all of it, so Entry repeats the parts it still
    // needs. These two words are the ones StepB resets at its end.
    if (r >= 201 && r <= 204) {
      Put<f32>(h_, 734, 0.0f);
      Put<u32>(h_, 738, 0);
      return C;
    }
    if (r == 205 || r == 206) return C;
    if (r >= 301 && r <= 303) {
      // The last two actions of StepC, which these revisions skip.
      Put<u32>(h_, kLegacyMoreDataAt, 0);
      Zero(h_, 3592, 6087);
      return P;
    }
    if (r >= 304 && r <= 306) return P;
    if ((r >= 307 && r <= 310) || r == 400) return D;
    if (r >= 401 && r <= 404) {
      // The end of StepD, from the colour table on. The rest of that step is not applied, so these
      // headers keep their stored values there.
      SetColourTableToOutputTable0(h_);
      Put<u32>(h_, 1146, 1);
      h_->scanModeWord = spmscan::kNormal;
      h_->SubRevNo = -1;
      return E;
    }
    if (r == 405) return E;
    if (r == 406) return F;
    if (r == 407) return G;
    if (r == 500) return H;
    if (r == 501 || r == 510) {
      // StepH would set this, but these revisions enter after it.
      h_->routeEndX = h_->routeEndY = -1;
      return I;
    }
    if (r == 511) return I;
    if (r == 520) return J;
    if (r == 600) return K;
    if (r == 603) return L;
    if (r == 604 || r == 605) return M;
    if (r == 606 || r == 607) {
      // The same resets that end StepM, which these revisions skip.
      Put<u32>(h_, 3396, 0);
      Zero(h_, 3400, 3431);
      return N;
    }
    if (r == 700) return N;
    // The revisions accepted above are the ones IsKnownImageRevision lists; a new one has to be
    // added to both.
    return kUnknown;
  }

  // Renumbers imtype from the oldest codes. The switch looks at the stored code once, so 5 becomes
  // 6 and is not carried on to 9. A spectrum keeps a code that is not listed; an image gets 3.
  void StepA() {
    h_->biasVoltage2 = FLT_MAX;
    u8& t = h_->imtype;
    if (spectrum_) {
      switch (t) {
        case 0: t = 13; break;
        case 2:
        case 3: t = 12; break;
        case 5: t = 6; break;
        case 6: t = 9; break;
        case 7:
        case 8: t = 7; break;
        case 9: t = 10; break;
        default: break;
      }
    } else {
      switch (t) {
        case 0: t = 0; break;
        case 2:
        case 3: t = 1; break;
        case 4: t = 4; break;
        case 5: t = 6; break;
        case 6: t = 9; break;
        case 7:
        case 8: t = 7; break;
        case 9: t = 10; break;
        default: t = 3; break;
      }
    }
  }

  void StepB() {
    h_->scanSizeX /= 10.0f;
    h_->scanSizeY /= 10.0f;
    // This is the new numbering where StepA has run: an image stored with code 5 arrives here as 6
    // and is scaled.
    const int t = h_->imtype;
    if (t == 0 || t == 6 || t == 13 || t == 15) {
      h_->dataAtRaw0 /= 10.0f;
      h_->dataAtRaw65535 /= 10.0f;
      // Types 6, 13 and 15 also hand the factor 0.1 to the caller through Run; type 0 has only its
      // header values divided.
      if (t != 0) factor_ = 0.1f;
    }
    h_->stsPointX = h_->stsPointY = -1;
    Put<f32>(h_, 734, 0.0f);
    Put<u32>(h_, 738, 0);
  }

  void StepC() {
    Put<f32>(h_, 742, 1.0f);
    Put<u32>(h_, 746, 0);
    Put<f32>(h_, 750, 1.0f);
    Put<u32>(h_, 754, 0);
    Zero(h_, 758, 777);
    h_->setPoint2 = 0.0f;
    h_->spmType = 2;
    const int t = h_->imtype;
    if (spectrum_) {
      if (t >= 6 && t <= 9)
        h_->mode = 3;
      else if (t == 10 || t == 11)
        h_->mode = 11;
      else if (t == 12 || t == 14)
        h_->mode = 12;
      else if (t == 13)
        h_->mode = 13;
      else if (t == 15 || t == 16)
        h_->mode = 14;
      else {
        // A spectrum type outside the lists becomes type 12 with the mode that belongs to it.
        h_->mode = 12;
        h_->imtype = 12;
      }
    } else {
      // Images take their mode from the width: 128 gives 5, 256 gives 4, anything else 3.
      h_->mode = h_->nx == 128 ? 5 : h_->nx == 256 ? 4 : 3;
    }
    // Read again because the fallback above may have changed it: a spectrum of type 3 is now 12
    // and gets bit 4, where the old value would give 1024.
    const int t2 = h_->imtype;
    i16 bit = 1024;
    if (t2 == 0 || t2 == 6 || t2 == 13)
      bit = 1;
    else if (t2 == 1 || t2 == 4 || t2 == 7 || t2 == 10 || t2 == 12 || t2 == 15)
      bit = 4;
    else if (t2 == 2 || t2 == 5 || t2 == 8 || t2 == 11)
      bit = 8;
    // Later steps build on this bit. An image of type 1 gets 4 here, StepG copies it to
    // adcSourceBit, and StepH turns that into src::kLogCurrent.
    h_->legacySourceBit842 = bit;
    // The offsets are not evenly spaced: after 804 the list goes on at 810, leaving the two bytes
    // at 808 alone.
    for (std::size_t off : {784, 788, 792, 796, 800, 804, 810, 814, 818, 822, 826, 830, 834}) {
      Put<f32>(h_, off, -FLT_MAX);
    }
    // StepG knows only codes 2, 3 and 4, so this value ends as a loop gain of 1.
    h_->loopGain = -32768;
    Put<u32>(h_, kLegacyMoreDataAt, 0);
    Zero(h_, 3592, 6087);
  }

  void StepP() {
    // Old revisions kept the file path at offset 2.
    const char* old = reinterpret_cast<const char*>(h_) + 2;
    // The text goes through a buffer, so the result does not depend on where path lies relative to
    // offset 2. A longer text is cut to fit with its terminator. loadImage afterwards replaces the
    // path with the one it opened.
    char text[sizeof h_->path];
    std::size_t n = 0;
    while (n < sizeof text - 1 && old[n] != '\0') ++n;
    std::memcpy(text, old, n);
    text[n] = '\0';
    std::memcpy(h_->path, text, n + 1);
    Zero(h_, 2, 27);
  }

  void StepD() {
    // StepE reads this word back to choose between 8 and 4. For a header that comes through here
    // with bit 2 the word is 2, not 8, so the bit becomes 4.
    Put<u32>(h_, 1108, static_cast<u32>(LegacySourceBit(h_)));
    Put<u32>(h_, 1112, 0);
    Put<f32>(h_, 1116, 0.0f);
    for (std::size_t off : {1120, 1122, 1124, 1126, 1128}) Put<u16>(h_, off, 0);
    Put<u32>(h_, 1134, 0);
    // With this mode StepJ takes the oscillator frequency from the float at 1116, cleared above,
    // and not from the double at 1172.
    h_->afmMode = afm::kContact;
    Zero(h_, 1138, 1145);
    SetColourTableToOutputTable0(h_);
    Put<u32>(h_, 1146, 1);
    h_->scanModeWord = spmscan::kNormal;
    // Lower than any sub-revision the later steps compare with, so the test in StepL, which looks
    // at SubRevNo alone, holds for these headers.
    h_->SubRevNo = -1;
  }

  void StepE() {
    if (Old(405, 47)) h_->kind = KindFromImtype(h_, spectrum_);
    if (h_->legacySourceBit842 == 0) h_->legacySourceBit842 = 1;
    // A header with a mapping set gets mode 11 in the old numbering, which StepG turns into a
    // mappingMode of acq::kSVCurve.
    if (h_->mappingSet != 0) h_->mode = 11;
    u32 source;
    if (SourceFromImtype(h_, &source)) h_->source = source;
    // A source bit of 2 names converter 8 or 4 by the recorded setting; the
    // mapping records follow the same rule.
    const bool eight = Get<u32>(h_, 1108) == 8;
    if (h_->legacySourceBit842 == 2) h_->legacySourceBit842 = eight ? 8 : 4;
    ConvertMappingSourceCodes(h_, eight ? TwoBecomesEight : TwoBecomesFour);
  }

  void StepF() {
    // loadImage displays modes 1, 2 and 4 and reports others as an error, so older headers are
    // given 1.
    h_->DisplayMode = 1;
    if (Old(406, 1)) {
      h_->acqStart = Fresh().acqStart;
      h_->acqEnd = h_->acqStart;
    }
    Zero(h_, 2026, 2089);
    for (std::size_t off = 2092; off <= 2100; off += 2) Put<u16>(h_, off, 0);
    Put<u16>(h_, 2108, 1);
    for (std::size_t off = 2110; off <= 2116; off += 2) Put<u16>(h_, off, 0);
  }

  void StepG() {
    // The tests build on each other: a 407 header of sub-revision 20 skips the first two blocks
    // and runs those for 23, 24 and 25. Revisions below 407 run them all.
    if (Old(407, 2)) Zero(h_, 2134, 2153);
    if (Old(407, 18)) {
      h_->acqRevNo = 0;
      h_->acqSubRevNo = 0;
    }
    if (Old(407, 23)) {
      for (std::size_t off : {2102, 2104, 2106, 2154, 2156, 2158}) Put<u16>(h_, off, 1);
    }
    if (Old(407, 24)) {
      h_->adcSourceBit = static_cast<u32>(LegacySourceBit(h_));
      Put<u16>(h_, 1158, 1);
      // The eight bytes from 692 are kept as they are at 2740, then the first seven are unpacked
      // as one byte and three 16-bit values at 693, 695 and 697.
      Put<u32>(h_, 2740, Get<u32>(h_, 692));
      Put<u32>(h_, 2744, Get<u32>(h_, 696));
      h_->planeSourceBit = Get<u8>(h_, 692);
      h_->adcOffsetCode = Get<i16>(h_, 693);
      h_->adcGainCode = Get<u16>(h_, 695);
      h_->ampGain = Get<u16>(h_, 697);
    }
    if (Old(407, 25)) Put<u8>(h_, 2160, 1);
    // The mapping curve of these revisions by their own mode numbers.
    switch (h_->mode) {  // not an acquisition mode: the old numbering
      case 10: h_->mappingMode = acq::kIVCurve; break;
      case 11: h_->mappingMode = acq::kSVCurve; break;
      case 12: h_->mappingMode = acq::kISCurve; break;
      case 14: h_->mappingMode = acq::kFrictionForceCurve; break;
      case 15: h_->mappingMode = acq::kForceCurve; break;
      default: h_->mappingMode = h_->mode; break;
    }
    // Codes 2, 3 and 4 stand for gains 2, 4 and 8. Any other value, including the -32768 from
    // StepC, gives 1.
    switch (h_->loopGain) {
      case 2: h_->loopGain = 2; break;
      case 3: h_->loopGain = 4; break;
      case 4: h_->loopGain = 8; break;
      default: h_->loopGain = 1; break;
    }
    SetView3DDefaults(h_);
    h_->contrast = 0.0f;
    h_->brightness = 128.0f;
    h_->gamma = 1.0f;
  }

  void StepH() {
    if (Old(500, 20)) {
      // Runs after StepG, which may just have filled both fields with old bits. The sub-revision
      // test keeps codes that are already in today's numbering from being converted again.
      h_->planeSourceBit = ConvertOldSourceBit(h_->planeSourceBit);
      h_->adcSourceBit = ConvertOldSourceBit(h_->adcSourceBit);
      ConvertMappingSourceCodes(h_, ConvertOldSourceBit);
      h_->gamma = 1.0f;
      Put<u16>(h_, 2227, 0);
    }
    if (Old(500, 29)) {
      // Headers this old cannot own reference spectra.
      DropAttachment(h_, ImageFileSection::kRefSpectra);
      h_->nSPSRefData = 0;
      h_->groupId = -1;
      SetSPSRefData(h_, nullptr);
    }
    h_->routeEndX = h_->routeEndY = -1;
  }

  void StepI() {
    h_->scanDirection = 0;
    Put<u16>(h_, 2776, 0);
    h_->lockInValid = 0;
    h_->tempValid = 0;
    h_->afmSignalValid = 0;
    h_->afmConversion = 0.0;
    h_->cantileverAmplitude = 0.0;
    h_->standardSignal = 0.0;
  }

  void StepJ() {
    if (Old(520, 10)) Put<u32>(h_, 2480, 1);
    if (Old(520, 37)) {  // blocks that moved
      Move(h_, 2910, 2914, 32);
      Move(h_, 2642, 2946, 26);
      Move(h_, 2968, 2972, 62);
      // The first move shifted its block up by four bytes; this clears the gap it left at 2910.
      Put<u32>(h_, 2910, 0);
    }
    // Has to follow the moves, although its sub-revision is lower: they write bytes 2972 to 3033
    // and would put old data back over the zeros set here.
    if (Old(520, 21)) {
      h_->lmSubMode = 0;
      Put<u8>(h_, 2972, 0);
      Put<u8>(h_, 2973, 0);
      h_->lmAmplitude = 0.0;
      h_->lmFrequency = 0.0;
      h_->calib0 = h_->calib1 = h_->calib2 = h_->calib3 = h_->calib4 = 0.0;
    }
    // Set before the word at 1158 is copied to 3048 below, so the copy carries it too.
    if (h_->mode == acq::kFrequencySweep && h_->nx == 2048) Put<u16>(h_, 1158, 1);
    // The oscillator fields from their legacy places.
    h_->cantileverPeakFreq = Get<f32>(h_, 1208);
    h_->cantileverQ = Get<f32>(h_, 1212);
    Put<i16>(h_, 3044, Get<i16>(h_, 1126));
    h_->externalOsc = Get<i16>(h_, 1190);
    Put<i16>(h_, 3048, Get<i16>(h_, 1158));
    h_->rmsDcOutput = Get<i16>(h_, 1134);
    h_->rmsFilterHigh = Get<i16>(h_, 1192);
    // The frequency has two old places, a double for afm::kNcAfm and a float for the other modes.
    // Either is divided by 1000, so 300000 becomes 300.
    const f64 osc = h_->afmMode == afm::kNcAfm ? Get<f64>(h_, 1172) : Get<f32>(h_, 1116);
    h_->oscFrequency = osc / 1000.0;
    h_->oscAmplitude = Get<f64>(h_, 1164);
    h_->phaseShift = Get<f32>(h_, 1180);
    Put<i16>(h_, 3078, Get<i16>(h_, 1186));
    Put<i16>(h_, 3080, Get<i16>(h_, 1188));
    Put<i16>(h_, 3082, Get<i16>(h_, 1200));
    h_->lowPassFilter = Get<i16>(h_, 1120);
    h_->highPassFilter = Get<i16>(h_, 1122);
    h_->pllLoopGain = Get<i16>(h_, 1196);
    switch (Get<u32>(h_, 1204)) {
      case 1: h_->dynamicRange = 76; break;
      case 2: h_->dynamicRange = 152; break;
      case 4: h_->dynamicRange = 305; break;
      case 8: h_->dynamicRange = 610; break;
      // An unlisted code leaves dynamicRange as it was.
      default: break;
    }
    h_->oscValid = 0;
    for (std::size_t off = 3092; off <= 3108; off += 2) Put<u16>(h_, off, 65535);
    Put<i16>(h_, 3110, -1);
    Put<i32>(h_, 3112, -1);
    Put<i16>(h_, 3116, -1);
    h_->phaseDetectorGain = -1.0f;
    h_->agcReference = -1.0;
    h_->agcGain = -1;
    Put<i16>(h_, 3132, -1);
  }

  void StepK() {
    h_->fitFrequency = h_->fitSpringConstant = h_->fitQ = 0.0;
    h_->fitNoise = h_->fitConversion = 0.0;
    Put<u32>(h_, 3234, 0);
    h_->fitTemperature = 0.0;
    h_->biasTarget = 0;
  }

  void StepL() {
    if (h_->SubRevNo < 18) {
      Zero(h_, 3246, 3307);
      h_->lmcThreshold1Kind = 3;
      h_->lmcThreshold2Kind = 3;
    }
  }

  void StepM() {
    // Revision 603 from sub-revision 18 on keeps its block although it is older than 605/5. So
    // 603/20 and 605/5 keep it, while 603/17, 604 and 605/4 lose it.
    if (Old(605, 5) && !(rev_ == 603 && h_->SubRevNo >= 18)) {
      Zero(h_, 3308, 3391);
      DropAttachment(h_, ImageFileSection::kLmcBlock);
      SetLMCThresholdHitData(h_, nullptr);
    }
    Put<u32>(h_, 3396, 0);
    Zero(h_, 3400, 3431);
  }

  void StepN() {
    // Headers whose bytes 3308 to 3391 were cleared in StepM arrive with 0 here and get 1.
    if (Get<u32>(h_, 3328) == 0) Put<u32>(h_, 3328, 1);
    // Kept in a local for the tests on revision 700; the record's own value is replaced at the
    // end.
    const i32 sub = h_->SubRevNo;
    if (rev_ == 700 && sub < 7) {
      Put<u16>(h_, 6088, 0);
      Put<u32>(h_, 3332, 0);
    }
    if (rev_ == 700 && sub >= 13 && sub <= 19 && Get<f32>(h_, 2308) == 0.0f &&
        Get<f32>(h_, 2312) == 0.0f) {
      SetView3DDefaults(h_);
    }
    // Holds for revisions below 700 as well, unlike the tests above that ask for 700 itself.
    if (Old(700, 20)) Zero(h_, 28, 81);
    if (!(rev_ == 700 && sub >= 36) && h_->source == srcid::kTopography &&
        h_->mode == acq::kSpsMapping) {
      // Shifts the range to start at 0 and keeps its span: -3 to 7 becomes 0 to 10. The
      // subtraction needs the old lower end, so that is cleared second.
      h_->dataAtRaw65535 -= h_->dataAtRaw0;
      h_->dataAtRaw0 = 0.0f;
    }
    // The new numbers go in last, because Old and the steps read SubRevNo from the record until
    // then.
    h_->RevNo = kCurrentRevNo;
    h_->SubRevNo = kCurrentSubRevNo;
  }

  ImageHeaderType* h_;
  const i32 rev_;
  const bool spectrum_;
  f32 factor_ = 1.0f;
};

}  // namespace

// Call it once the sections are loaded: steps convert the mapping records and release attachments,
// which must be in memory by then. `spectrum` selects the tables in StepA and StepC and the
// fallback kind. A null record is reported and gives 1.
f32 UpdateOldImageHeader(ImageHeaderType* record, bool spectrum) {
  if (!record) {
    ReportError(kInternalError, "%s", "UpdateOldImageHeader");
    return 1.0f;
  }
  return Ladder(record, spectrum).Run();
}

// ReadHead refuses other revisions before it reads pixels. The list has gaps, such as 408 to 499
// and 601 to 602.
bool IsKnownImageRevision(i32 r) {
  return r == 0 || (r >= 100 && r <= 105) || r == 200 || (r >= 201 && r <= 206) || r == 300 ||
         (r >= 301 && r <= 310) || (r >= 400 && r <= 407) || r == 500 || r == 501 || r == 510 ||
         r == 511 || r == 520 || r == 600 || (r >= 603 && r <= 607) || r == 700;
}

// ReadHead uses this to clear what a header up to revision 404 does not have, and as the pixel
// position in a file without a TIFF prefix. For revision 300, bytes from 902 on are cleared and
// such a file's pixels start at 902.
std::size_t LegacyHeaderBytes(i32 revision) {
  if (revision <= 303) return 902;
  if (revision <= 404) return 1872;
  return 6090;
}

// Takes one old bit, not a combination: 3 matches no case and gives topography. Apply it once per
// code, since its results belong to the new numbering.
u32 ConvertOldSourceBit(u32 oldBit) {
  // The old revisions numbered their signal bits otherwise: each case is an
  // old bit, each result today's.
  switch (oldBit) {
    case 0: return src::kNone;
    case 1: return src::kTopography;
    case 2: return src::kBiasVoltage;
    case 4: return src::kLogCurrent;
    case 8: return src::kLinearCurrent;
    case 32: return src::kForce2;
    case 64: return src::kAux1;
    case 128: return src::kAux2;
    case 256: return src::kForce;
    case 1024: return src::kAux3;
    case 2048: return src::kPreScan;
    case 4096: return src::kNotASource;
    case 8192: return src::kPhase;
    case 16384: return src::kFriction;
    case 32768: return src::kAdc4Extra;
    case 0x10000: return src::kAdc5Extra;
    case 0x20000: return src::kAdc6;
    case 0x40000: return src::kAmplitude;
    case 0x80000: return src::kFrequency;
    case 0x100000: return src::kAdc13;
    case 0x200000: return src::kAdc14;
    case 0x400000: return src::kAdc15;
    case 0x800000: return src::kNoSignal;
    default: return src::kTopography;
  }
}
