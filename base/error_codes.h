// The error catalogue of both libraries: every code with its name and its
// text in one table, so that a name and its text cannot drift apart and no
// name stands for two codes. Code reports and compares these names
// (`err::kNoImages`), never the numbers. Each library's lookup
// (GeneralErrorText) answers with the entries of the library it is built
// into: scanlib adds the scanning and board-library codes, proclib a few
// spectrum and image codes.
#pragma once
#include <cstdint>

#include "base/flavour.h"

namespace vorlan::err {

// Which library's catalogue holds an entry.
enum Libraries : std::uint8_t { kProcOnly = 1, kScanOnly = 2, kBoth = 3 };

// An entry whose text differs between the libraries.
#define VORLAN_PER_LIBRARY(scan_text, proc_text) \
  (::vorlan::flavour::kScanLib ? (scan_text) : (proc_text))

// X(name, code, libraries, text), sorted by code. Texts of the formatted
// entries are their patterns ("Program error - %-70s", " Error with TIGA %x",
// ...). The bad-drive text keeps the old DOS wording, written as two
// literals.
#define VORLAN_ERROR_CATALOGUE(X)                                                                  \
  X(kNotEnoughMemory, 0x8001, kBoth, "Not enough memory")                                          \
  X(kNotEnoughExpandedMemory, 0x8002, kBoth, "Not enough expanded memory")                         \
  X(kInternalError, 0x8003, kBoth, "Program error - %-70s")                                        \
  X(kInputMenuSetup, 0x8004, kBoth, "Error on setting up input menu")                              \
  X(kNotEnoughDiskSpace, 0x8005, kBoth, "Not enough disk space")                                   \
  X(kDataFileTooShort, 0x8006, kBoth, "Data file too short")                                       \
  X(kInvalidDiskDrive, 0x8007, kBoth,                                                              \
    "Invalid disk drive spec"                                                                      \
    "ification")                                                                                   \
  X(kOpenFile, 0x8008, kBoth, "Unable to open file")                                               \
  X(kInvalidHeader, 0x8009, kBoth, "Invalid header")                                               \
  X(kCloseFile, 0x800A, kBoth, "Error occurred on closing file")                                   \
  X(kWriteOutput, 0x800B, kBoth, "Error occurred on writing to output device")                     \
  X(kReadInput, 0x800C, kBoth, "Error occurred while reading from input device")                   \
  X(kNoLookUpTable, 0x800D, kBoth, "Must completely specify at least one look up table")           \
  X(kInvalidDataEntry, 0x800E, kBoth, "Invalid data entry")                                        \
  X(kZeroDataValue, 0x800F, kBoth, "Zero data value not allowed")                                  \
  X(kNoSpaceForHeader, 0x8010, kBoth, "No space for new header")                                   \
  X(kSpmNotPresent, 0x8011, kBoth, "SPM not present")                                              \
  X(kExpandedMemoryInit, 0x8012, kBoth, "Error on initialising expanded memory")                   \
  X(kSpmBufferAllocation, 0x8013, kBoth, "Error on allocating SPM data buffer")                    \
  X(kMeshTooLarge, 0x8014, kBoth, "Mesh size must not exceed image dimensions")                    \
  X(kLightIntensityWarning, 0x8015, kBoth, "Warning : Abmient + diffuse light intensity > 255")    \
  X(kWindowLoad, 0x8016, kBoth, "Error on loading window from disk")                               \
  X(kWindowWrite, 0x8017, kBoth, "Error on writing window to disk")                                \
  X(kEgaWindowShown, 0x8018, kBoth, "EGA window already shown")                                    \
  X(kMacroActive, 0x8019, kBoth, "Macro currently in record/playback mode")                        \
  X(kConfigurationRead, 0x801A, kBoth, "Error on reading configuration file")                      \
  X(kAtlabLoad, 0x801B, kBoth, "Error on loading ATLAB subroutines")                               \
  X(kImageLock, 0x801C, kBoth, "Error on locking image in memory")                                 \
  X(kNoMemoryForImage, 0x801D, kBoth, "Not enough memory for image")                               \
  X(kNoMemoryForProcessing, 0x801E, kBoth, "Not enough memory for current processing")             \
  X(kImageMemoryReduced, 0x801F, kBoth, "Image memory allocation reduced")                         \
  X(kDt2821Configuration, 0x8020, kBoth, "Incorrect DT2821 configuration")                         \
  X(kConfigurationOpen, 0x8022, kBoth, "Error on openning configuration file")                     \
  X(kNoVectorSequence, 0x8023, kBoth, "Vector sequence not present or empty")                      \
  X(kInvalidVectorSequence, 0x8024, kBoth, "Invalid vector sequence")                              \
  X(kInvalidHotKey, 0x8025, kBoth, "Invalid hot key")                                              \
  X(kMenuConfigurationRead, 0x8026, kBoth, "Error reading menu configuration file")                \
  X(kInvalidRevision, 0x8027, kBoth, "Data has invalid revision number for operation")             \
  X(kCommandLine, 0x8030, kBoth, "Command line - %-70s")                                           \
  X(kDllInitialise, 0x8031, kBoth, "Unable to initialise DLLs")                                    \
  X(kInvalidSquareRoot, 0x8032, kBoth, "Invalid value of the square root")                         \
  X(kInvalidCoefficient, 0x8033, kBoth, "Invalid coefficient entry")                               \
  X(kDataFileClose, 0x8034, kBoth, "Error occurred on closing file")                               \
  X(kDataFileOpen, 0x8035, kBoth, "Unable to open file")                                           \
  X(kDataFileRead, 0x8036, kBoth, "Error occurred while reading from input device")                \
  X(kDataFileWrite, 0x8037, kBoth, "Error occurred on writing to output device")                   \
  X(kLithographyFile, 0x8038, kBoth,                                                               \
    "Invalid entries in lithography file.  See log file for list.")                                \
  X(kNoColourPalette, 0x8039, kBoth,                                                               \
    "Graphics board does not support this operation (no colour palette).")                         \
  X(kPreviousStepFirst, 0x803A, kBoth, "Must complete previous step before continuing.")           \
  X(kDistortionCalibrationFile, 0x803B, kBoth,                                                     \
    "Invalid Distortion Compensation Calibration File.")                                           \
  X(kDistortionWeightFile, 0x803C, kBoth, "Invalid Distortion Compensation Weight File.")          \
  X(kPasteFormat, 0x803D, kBoth,                                                                   \
    "Unable to paste image - incorrect data format - check software versions.")                    \
  X(kOne3dWindow, 0x803E, kBoth, "Only one 3D display window allowed per image")                   \
  X(kNoMemoryForThreshold, 0x803F, kBoth, "Not enough memory for Threshold Data")                  \
  X(kOldConfiguration, 0x8040, kScanOnly,                                                          \
    "Configuration settings taken from an old installation. See "                                  \
    "c:\\Vorlan\\VorlanScanxxx.log for more information. Use File->Save "                          \
    "Configuration to save these parameters.")                                                     \
  X(kOldDeviceConfiguration, 0x8041, kScanOnly,                                                    \
    "Device configuration settings taken from an old installation. See "                           \
    "c:\\Vorlan\\VorlanScanxxx.log for more information. Use File->Save "                          \
    "Configuration to save these parameters.")                                                     \
  X(kNoSpectra, 0x8200, kBoth, "No spectra in memory")                                             \
  X(kFloatOverflow, 0x8201, kBoth, "Floating point overflow")                                      \
  X(kFloatUnderflow, 0x8202, kBoth, "Floating point underflow")                                    \
  X(kSpectrumNotPowerOf2, 0x8203, kBoth, "Number of points in spectrum must be a power of 2")      \
  X(kTooManySpectra, 0x8204, kBoth, "Exceeded maximum number of allowed spectra")                  \
  X(kNotFftSpectrum, 0x8205, kProcOnly, "Spectrum must be of type FFT")                            \
  X(kNotForceCurve, 0x8206, kBoth, "Spectrum data must be of type F-C")                            \
  X(kElasticSlopeOutIn, 0x8207, kProcOnly, "Elastic Modulus: slope not found on Out->In")          \
  X(kElasticSlopeInOut, 0x8208, kProcOnly, "Elastic Modulus: slope not found on In->Out")          \
  X(kOneDirectionRamp, 0x8209, kProcOnly, "Spectroscopy ramp is one direction only")               \
  X(kNoImages, 0x8300, kBoth, "No images in memory")                                               \
  X(kImageTooLarge, 0x8301, kBoth, "Image too large for this function")                            \
  X(kNotFftImage, 0x8302, kBoth, "Image is not of type FFT")                                       \
  X(kWindowWrongSize, 0x8303, kBoth, "Window wrong size/not present")                              \
  X(kWindowExists, 0x8304, kBoth, "Window already exists")                                         \
  X(kNoWindow, 0x8305, kBoth, "No window exists")                                                  \
  X(kImageNotPowerOf2, 0x8306, kBoth, "Image dimensions must be powers of 2")                      \
  X(kFftImage, 0x8307, kBoth, "Unable to perform this function on image of type FFT")              \
  X(kImageTooSmall, 0x8308, kBoth, "Image size too small")                                         \
  X(kAlreadyThisSize, 0x8309, kBoth, "Image is already this size - can not interpolate")           \
  X(kPixelCountsDiffer, 0x830A, kBoth, "Images must have same number of pixels")                   \
  X(kKernelOverflow, 0x830B, kBoth, "Warning - this kernel may cause an integer overflow")         \
  X(kUnitCellTooSmall, 0x830C, kBoth, "Unit cell vectors too small - try again")                   \
  X(kUnitCellTooLarge, 0x830D, kBoth, "Unit cell too large - try again")                           \
  X(kNotColourImage, 0x830E, kBoth, "Image is not colour image")                                   \
  X(kNotExtracted, 0x830F, kBoth, "Current image not generated by Extract command")                \
  X(kNonLinearLut, 0x8310, kBoth, "Warning - image has non linear look up table")                  \
  X(kNotMappingImage, 0x8311, kBoth, "Image is not SPS Mapping type")                              \
  X(kNoMappingImages, 0x8312, kBoth, "No current images in SPS Mapping data set")                  \
  X(kMappingImage, 0x8313, kBoth, "Unable to perform this function on image of type SPS Mapping ") \
  X(kMappingSetFull, 0x8314, kBoth, "No space for more SPS Mapping images in data set")            \
  X(kSlowCapacitiveCorrection, 0x8315, kBoth, "Capacitive coupling correction will be very slow")  \
  X(kLookUpTableMake, 0x8316, kBoth, "Unable to make look up table")                               \
  X(kNotBilevel, 0x8317, kBoth, "Image not bilevel")                                               \
  X(kTooManyParticles, 0x8318, kBoth, "Too many particles")                                        \
  X(kNoParticles, 0x8319, kBoth, "No particles in image")                                          \
  X(kWrongImageType, 0x831A, kBoth, "Wrong type of image for this function")                       \
  X(kInvalidReplayPath, 0x831B, kBoth, "Invalid path specified for replay sequence")               \
  X(kTopoTooRough, 0x831C, kBoth,                                                                  \
    "The topo image is too rough compared to the SPS displacement for a "                          \
    "Cross Section Dislpay")                                                                       \
  X(kProfileTooShort, 0x831D, kProcOnly, "The user selected profile is too short.")                \
  X(kMouseStack, 0x8400, kBoth, "Mouse stack error")                                               \
  X(kNoMouse, 0x8401, kBoth, "Mouse not installed")                                                \
  X(kScanInProgress, 0x8600, kScanOnly, "Scan already in progress")                                \
  X(kClockTooFast, 0x8601, kScanOnly, "Clock speed too fast")                                      \
  X(kScanThroughZeroBias, 0x8602, kScanOnly, "Warning - scanning through 0V tip bias")             \
  X(kFgInvalidParameter, 0x8864, kBoth, "Invalid parameter passed to FG routine")                  \
  X(kFgNotInitialised, 0x8865, kBoth, "dt2851 subroutines not initialised")                        \
  X(kFgAlreadyInitialised, 0x8866, kBoth, "dt2851 Initialization already done")                    \
  X(kNotEnoughBaseMemory, 0x8867, kBoth, "Not enough base memory")                                 \
  X(kFgNoFrameBuffers, 0x8868, kBoth, "No more dt2851 frame buffers available")                    \
  X(kFgBufferMemory, 0x8869, kBoth, "Insufficient memory for dt2851 buffer allocation")            \
  X(kFgBufferExists, 0x886A, kBoth, "dt2851 frame buffer already exist")                           \
  X(kFgUnknownBuffer, 0x886B, kBoth, "Unknown dt2851 frame buffer")                                \
  X(kFgMemoryCorruption, 0x886C, kBoth, "dt2851 memory corruption error -- suggest reboot")        \
  X(kFgFileOpenWrite, 0x886D, kBoth, "File could not be opened for writing")                       \
  X(kFgFileWrite, 0x886E, kBoth, "Error while writing file")                                       \
  X(kFgFileOpenRead, 0x886F, kBoth, "File could not be opened for reading")                        \
  X(kFgFileRead, 0x8870, kBoth, "Error while reading file")                                        \
  X(kFgNotImageFile, 0x8871, kBoth, "File not compatible image file")                              \
  X(kFgDriverMissing, 0x8872, kBoth, "dt2851 device driver not installed")                         \
  X(kFgTooManyChannels, 0x8873, kBoth, "Too many file channels open already")                      \
  X(kFgTooManyFiles, 0x8874, kBoth, "Too many files open already")                                 \
  X(kFgConfigurationVerify, 0x8875, kBoth, "dt2851 device configuration did not verify.")          \
  X(kFgDeviceError, 0x8876, kBoth, "dt2851 device error")                                          \
  X(kFgNoDt2851, 0x8877, kBoth, "Device driver could not locate a dt2851 device")                  \
  X(kFgNoDt2858, 0x8878, kBoth, "Device driver could not locate a dt2858 device")                  \
  X(kFgNoDt2859, 0x8879, kBoth, "Device driver could not locate a dt2859 device")                  \
  X(kFgExternalSyncNeeded, 0x887A, kBoth,                                                          \
    "External sync should be used for acquisition or passthru")                                    \
  X(kFgTimeOut, 0x887B, kBoth, "dt2851 device timed out")                                          \
  X(kFgSyncIncompatible, 0x887C, kBoth, "External sync source for dt2851 is not compatible")       \
  X(kFgBadMemory, 0x887D, kBoth, "Bad memory location detected in dt2851")                         \
  X(kFgWrongConfiguration, 0x887E, kBoth,                                                          \
    "Incorrect dt2851 device configuration for this type of acquisition")                          \
  X(kFgSlowScanActive, 0x887F, kBoth, "Slow scan in progress; attempted operation not done")       \
  X(kFgSlowScanSync, 0x8880, kBoth, "Slow scan configuration; external sync should not be used")   \
  X(kFgPortBlocked, 0x8881, kBoth, "Port is not accessible while dt2858 device is connected")      \
  X(kFgNoSubroutine, 0x8882, kBoth, "Call made to a non-existent subroutine")                      \
  X(kFgCharacterNotInFont, 0x8883, kBoth, "Character index not part of current selected font")     \
  X(kFgFontExists, 0x8884, kBoth, "Font already exist")                                            \
  X(kFgNoFont, 0x8885, kBoth, "Font does not exist")                                               \
  X(kFgRadiusTooLarge, 0x8886, kBoth, "Radius of circle is too large large")                       \
  X(kFgNotImplemented, 0x8887, kBoth, "dt2851 subroutine is currently not implemented")            \
  X(kFgUnknownError, 0x8888, kBoth, "dt2851 device driver reported an unknown error")              \
  X(kFgBufferTooLarge, 0x8889, kBoth, "REGION/PIXEL buffer operation size to large")               \
  X(kFgRevisionMismatch, 0x888A, kBoth, "dt2851 driver/subroutine revision mismatch")              \
  X(kLockInOpen1, 0x8900, kBoth, "Unable to open Lock In Amp 1")                                   \
  X(kLockInOpen2, 0x8901, kBoth, "Unable to open Lock In Amp 2")                                   \
  X(kLockInClose1, 0x8902, kBoth, "Unable to close Lock In Amp 1")                                 \
  X(kLockInClose2, 0x8903, kBoth, "Unable to close Lock In Amp 2")                                 \
  X(kLockInMessage, 0x8904, kBoth,                                                                 \
    VORLAN_PER_LIBRARY("Lock - In - Amp: %-70s", "Lock-In-Amp: %-70s"))                            \
  X(kLockInError, 0x8905, kBoth, "Error occured in Lock In Amp")                                   \
  X(kLockInInvalidReply, 0x8906, kBoth, "Invalid string received from Lock In Amp")                \
  X(kStageZLimit, 0x8A01, kBoth, "Coarse Stage Z Limit Exceeded")                                  \
  X(kStageXYLimit, 0x8A02, kBoth, "Coarse Stage X,Y Limit Exceeded")                               \
  X(kStageTimeout, 0x8A03, kBoth, "Coarse Stage Scan Timeout exceeded")                            \
  X(kDt3851DllError89, 0x8B89, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError8A, 0x8B8A, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError8B, 0x8B8B, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError8C, 0x8B8C, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError8D, 0x8B8D, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError8E, 0x8B8E, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError8F, 0x8B8F, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError90, 0x8B90, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError91, 0x8B91, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError92, 0x8B92, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError93, 0x8B93, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError94, 0x8B94, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError95, 0x8B95, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError96, 0x8B96, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError97, 0x8B97, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError98, 0x8B98, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError99, 0x8B99, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError9A, 0x8B9A, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError9B, 0x8B9B, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kDt3851DllError9C, 0x8B9C, kScanOnly, "DT3851 DLL error %x")                                   \
  X(kTigaError, 0x8D00, kBoth, " Error with TIGA %x")

// The C run-time error numbers the catalogue knows, with the classic
// run-time library's own messages (never the host system's strerror texts).
// X(name, number, text)
#define VORLAN_RUNTIME_ERRORS(X)                  \
  X(kNoSuchFile, 2, "No such file or directory")  \
  X(kArgListTooLong, 7, "Arg list too long")      \
  X(kExecFormat, 8, "Exec format error")          \
  X(kBadFileDescriptor, 9, "Bad file descriptor") \
  X(kNotEnoughSpace, 12, "Not enough space")      \
  X(kPermissionDenied, 13, "Permission denied")   \
  X(kFileExists, 17, "File exists")               \
  X(kImproperLink, 18, "Improper link")           \
  X(kInvalidArgument, 22, "Invalid argument")     \
  X(kTooManyOpenFiles, 24, "Too many open files") \
  X(kNoSpaceLeft, 28, "No space left on device")  \
  X(kDomainError, 33, "Domain error")             \
  X(kResultTooLarge, 34, "Result too large")      \
  X(kDeadlockAvoided, 36, "Resource deadlock avoided")

// Turns a table row into a named constant: the row for kNoSpectra becomes `inline constexpr
// unsigned kNoSpectra = 0x8200;`. The trailing `...` swallows whatever follows the code, which is
// a library mask and a text in the general catalogue but only a text in the run-time table, so one
// macro serves both. `inline` lets each source file that includes this header share a single
// definition of the constant.
#define VORLAN_ERROR_NAME(name, code, ...) inline constexpr unsigned name = code;
// Both tables expand into the same namespace, so a name used twice, even once in each table, is a
// redefinition and does not compile. A repeated code is not noticed at this point; the order check
// beside the lookup array catches that for the general table. The library mask is dropped here, so
// the names exist in both libraries: proclib can compile a reference to kScanInProgress, yet its
// GeneralErrorText returns null for that code. A new general entry must be inserted in code order,
// while the numbers of the run-time table, 2 to 36, lie far below the first general code, 0x8001,
// and cannot collide with it.
VORLAN_ERROR_CATALOGUE(VORLAN_ERROR_NAME)
VORLAN_RUNTIME_ERRORS(VORLAN_ERROR_NAME)
#undef VORLAN_ERROR_NAME

// The host's error codes of dl_Error; each library gives its own texts.
inline constexpr unsigned kHostApplicationError = 0x9001;  // takes a printf format
// Like the other host codes, this lies above the last catalogue entry, kTigaError (0x8D00).
// GeneralErrorText therefore returns null for it, and the text has to come from elsewhere.
inline constexpr unsigned kHostInvalidReceiveCode = 0x9004;
inline constexpr unsigned kHostHelpFile = 0x9005;
// The host codes are not consecutive; they jump from 0x9005 to 0x9010. Test for them by name,
// because a range check from the first to the last would also accept numbers that have no meaning
// here.
inline constexpr unsigned kHostLoadFile = 0x9010;
inline constexpr unsigned kHostSaveFile = 0x9011;
// Also the highest code defined in this header, so a new host code above it cannot clash with an
// existing name's value.
inline constexpr unsigned kHostExportMeasure = 0x9012;

// scanlib's driver statuses of the data-acquisition board: reported as this
// base plus the board's status, with texts of their own in scanlib's error
// routine (scan/hardware/driver_status_texts.h).
inline constexpr unsigned kDriverStatusBase = 0x7000;
// Plain addition without a range check: status 5 gives 0x7005. Statuses up to 0x1000 stay at or
// below 0x8000 and so clear of the general catalogue; 0x1001 would give 0x8001, which is
// kNotEnoughMemory. To get the status back, subtract kDriverStatusBase. GeneralErrorText has no
// entries in the range below 0x8001, so these codes need the separate texts. Being constexpr, the
// function can also supply case labels and other compile-time constants.
constexpr unsigned DriverStatus(unsigned status) { return kDriverStatusBase + status; }

// The board-library entries, one per driver-library status, whose pattern
// shows the code itself.
inline constexpr unsigned kFirstDt3851DllError = kDt3851DllError89;
// Both ends are inclusive. The table holds every code from 0x8B89 to 0x8B9C without a gap, which
// makes 20 entries (0x9C - 0x89 + 1), so a comparison with the first and last names is enough to
// recognise one. If an entry is added at either end, the matching constant has to move with it,
// since nothing here checks that they agree. The entries are scan-only: the two limits are defined
// in proclib as well, but its lookup returns null for the codes between them. Their text is a
// pattern with one %x, to be filled with the code.
inline constexpr unsigned kLastDt3851DllError = kDt3851DllError9C;

}  // namespace vorlan::err

// Short form for code outside the namespace: `err::kNoImages`.
namespace err = vorlan::err;
