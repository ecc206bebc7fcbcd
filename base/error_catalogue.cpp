#include "base/error_catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include "base/errors.h"
#include "base/flavour.h"

namespace vorlan {

namespace {

// Which library's catalogue holds an entry.
enum Libraries : std::uint8_t { kProcOnly = 1, kScanOnly = 2, kBoth = 3 };

struct CatalogueEntry {
  unsigned code;
  std::uint8_t libraries;
  const char* text;
};

constexpr std::uint8_t kThisLibrary = flavour::kScanLib ? kScanOnly : kProcOnly;

// Sorted by code; a code whose text differs between the libraries has one
// entry for each.
constexpr CatalogueEntry kGeneralErrors[] = {
    {0x8001, kBoth, "Not enough memory"},
    {0x8002, kBoth, "Not enough expanded memory"},
    {0x8003, kBoth, "Program error - %-70s"},
    {0x8004, kBoth, "Error on setting up input menu"},
    {0x8005, kBoth, "Not enough disk space"},
    {0x8006, kBoth, "Data file too short"},
    // The old DOS wording for a bad drive letter, kept as users know it.
    {0x8007, kBoth, "Invalid disk drive spec" "ification"},
    {0x8008, kBoth, "Unable to open file"},
    {0x8009, kBoth, "Invalid header"},
    {0x800A, kBoth, "Error occurred on closing file"},
    {0x800B, kBoth, "Error occurred on writing to output device"},
    {0x800C, kBoth, "Error occurred while reading from input device"},
    {0x800D, kBoth, "Must completely specify at least one look up table"},
    {0x800E, kBoth, "Invalid data entry"},
    {0x800F, kBoth, "Zero data value not allowed"},
    {0x8010, kBoth, "No space for new header"},
    {0x8011, kBoth, "SPM not present"},
    {0x8012, kBoth, "Error on initialising expanded memory"},
    {0x8013, kBoth, "Error on allocating SPM data buffer"},
    {0x8014, kBoth, "Mesh size must not exceed image dimensions"},
    {0x8015, kBoth, "Warning : Abmient + diffuse light intensity > 255"},
    {0x8016, kBoth, "Error on loading window from disk"},
    {0x8017, kBoth, "Error on writing window to disk"},
    {0x8018, kBoth, "EGA window already shown"},
    {0x8019, kBoth, "Macro currently in record/playback mode"},
    {0x801A, kBoth, "Error on reading configuration file"},
    {0x801B, kBoth, "Error on loading ATLAB subroutines"},
    {0x801C, kBoth, "Error on locking image in memory"},
    {0x801D, kBoth, "Not enough memory for image"},
    {0x801E, kBoth, "Not enough memory for current processing"},
    {0x801F, kBoth, "Image memory allocation reduced"},
    {0x8020, kBoth, "Incorrect DT2821 configuration"},
    {0x8022, kBoth, "Error on openning configuration file"},
    {0x8023, kBoth, "Vector sequence not present or empty"},
    {0x8024, kBoth, "Invalid vector sequence"},
    {0x8025, kBoth, "Invalid hot key"},
    {0x8026, kBoth, "Error reading menu configuration file"},
    {0x8027, kBoth, "Data has invalid revision number for operation"},
    {0x8030, kBoth, "Command line - %-70s"},
    {0x8031, kBoth, "Unable to initialise DLLs"},
    {0x8032, kBoth, "Invalid value of the square root"},
    {0x8033, kBoth, "Invalid coefficient entry"},
    {0x8034, kBoth, "Error occurred on closing file"},
    {0x8035, kBoth, "Unable to open file"},
    {0x8036, kBoth, "Error occurred while reading from input device"},
    {0x8037, kBoth, "Error occurred on writing to output device"},
    {0x8038, kBoth, "Invalid entries in lithography file.  See log file for list."},
    {0x8039, kBoth, "Graphics board does not support this operation (no colour palette)."},
    {0x803A, kBoth, "Must complete previous step before continuing."},
    {0x803B, kBoth, "Invalid Distortion Compensation Calibration File."},
    {0x803C, kBoth, "Invalid Distortion Compensation Weight File."},
    {0x803D, kBoth, "Unable to paste image - incorrect data format - check software versions."},
    {0x803E, kBoth, "Only one 3D display window allowed per image"},
    {0x803F, kBoth, "Not enough memory for Threshold Data"},
    {0x8040, kScanOnly,
     "Configuration settings taken from an old installation. See "
     "c:\\Vorlan\\VorlanScanxxx.log for more information. Use File->Save "
     "Configuration to save these parameters."},
    {0x8041, kScanOnly,
     "Device configuration settings taken from an old installation. See "
     "c:\\Vorlan\\VorlanScanxxx.log for more information. Use File->Save "
     "Configuration to save these parameters."},
    {0x8200, kBoth, "No spectra in memory"},
    {0x8201, kBoth, "Floating point overflow"},
    {0x8202, kBoth, "Floating point underflow"},
    {0x8203, kBoth, "Number of points in spectrum must be a power of 2"},
    {0x8204, kBoth, "Exceeded maximum number of allowed spectra"},
    {0x8205, kProcOnly, "Spectrum must be of type FFT"},
    {0x8206, kBoth, "Spectrum data must be of type F-C"},
    {0x8207, kProcOnly, "Elastic Modulus: slope not found on Out->In"},
    {0x8208, kProcOnly, "Elastic Modulus: slope not found on In->Out"},
    {0x8209, kProcOnly, "Spectroscopy ramp is one direction only"},
    {0x8300, kBoth, "No images in memory"},
    {0x8301, kBoth, "Image too large for this function"},
    {0x8302, kBoth, "Image is not of type FFT"},
    {0x8303, kBoth, "Window wrong size/not present"},
    {0x8304, kBoth, "Window already exists"},
    {0x8305, kBoth, "No window exists"},
    {0x8306, kBoth, "Image dimensions must be powers of 2"},
    {0x8307, kBoth, "Unable to perform this function on image of type FFT"},
    {0x8308, kBoth, "Image size too small"},
    {0x8309, kBoth, "Image is already this size - can not interpolate"},
    {0x830A, kBoth, "Images must have same number of pixels"},
    {0x830B, kBoth, "Warning - this kernel may cause an integer overflow"},
    {0x830C, kBoth, "Unit cell vectors too small - try again"},
    {0x830D, kBoth, "Unit cell too large - try again"},
    {0x830E, kBoth, "Image is not colour image"},
    {0x830F, kBoth, "Current image not generated by Extract command"},
    {0x8310, kBoth, "Warning - image has non linear look up table"},
    {0x8311, kBoth, "Image is not SPS Mapping type"},
    {0x8312, kBoth, "No current images in SPS Mapping data set"},
    {0x8313, kBoth, "Unable to perform this function on image of type SPS Mapping "},
    {0x8314, kBoth, "No space for more SPS Mapping images in data set"},
    {0x8315, kBoth, "Capacitive coupling correction will be very slow"},
    {0x8316, kBoth, "Unable to make look up table"},
    {0x8317, kBoth, "Image not bilevel"},
    {0x8318, kBoth, "Too many particles"},
    {0x8319, kBoth, "No particles in image"},
    {0x831A, kBoth, "Wrong type of image for this function"},
    {0x831B, kBoth, "Invalid path specified for replay sequence"},
    {0x831C, kBoth,
     "The topo image is too rough compared to the SPS displacement for a "
     "Cross Section Dislpay"},
    {0x831D, kProcOnly, "The user selected profile is too short."},
    {0x8400, kBoth, "Mouse stack error"},
    {0x8401, kBoth, "Mouse not installed"},
    {0x8600, kScanOnly, "Scan already in progress"},
    {0x8601, kScanOnly, "Clock speed too fast"},
    {0x8602, kScanOnly, "Warning - scanning through 0V tip bias"},
    {0x8864, kBoth, "Invalid parameter passed to FG routine"},
    {0x8865, kBoth, "dt2851 subroutines not initialised"},
    {0x8866, kBoth, "dt2851 Initialization already done"},
    {0x8867, kBoth, "Not enough base memory"},
    {0x8868, kBoth, "No more dt2851 frame buffers available"},
    {0x8869, kBoth, "Insufficient memory for dt2851 buffer allocation"},
    {0x886A, kBoth, "dt2851 frame buffer already exist"},
    {0x886B, kBoth, "Unknown dt2851 frame buffer"},
    {0x886C, kBoth, "dt2851 memory corruption error -- suggest reboot"},
    {0x886D, kBoth, "File could not be opened for writing"},
    {0x886E, kBoth, "Error while writing file"},
    {0x886F, kBoth, "File could not be opened for reading"},
    {0x8870, kBoth, "Error while reading file"},
    {0x8871, kBoth, "File not compatible image file"},
    {0x8872, kBoth, "dt2851 device driver not installed"},
    {0x8873, kBoth, "Too many file channels open already"},
    {0x8874, kBoth, "Too many files open already"},
    {0x8875, kBoth, "dt2851 device configuration did not verify."},
    {0x8876, kBoth, "dt2851 device error"},
    {0x8877, kBoth, "Device driver could not locate a dt2851 device"},
    {0x8878, kBoth, "Device driver could not locate a dt2858 device"},
    {0x8879, kBoth, "Device driver could not locate a dt2859 device"},
    {0x887A, kBoth, "External sync should be used for acquisition or passthru"},
    {0x887B, kBoth, "dt2851 device timed out"},
    {0x887C, kBoth, "External sync source for dt2851 is not compatible"},
    {0x887D, kBoth, "Bad memory location detected in dt2851"},
    {0x887E, kBoth, "Incorrect dt2851 device configuration for this type of acquisition"},
    {0x887F, kBoth, "Slow scan in progress; attempted operation not done"},
    {0x8880, kBoth, "Slow scan configuration; external sync should not be used"},
    {0x8881, kBoth, "Port is not accessible while dt2858 device is connected"},
    {0x8882, kBoth, "Call made to a non-existent subroutine"},
    {0x8883, kBoth, "Character index not part of current selected font"},
    {0x8884, kBoth, "Font already exist"},
    {0x8885, kBoth, "Font does not exist"},
    {0x8886, kBoth, "Radius of circle is too large large"},
    {0x8887, kBoth, "dt2851 subroutine is currently not implemented"},
    {0x8888, kBoth, "dt2851 device driver reported an unknown error"},
    {0x8889, kBoth, "REGION/PIXEL buffer operation size to large"},
    {0x888A, kBoth, "dt2851 driver/subroutine revision mismatch"},
    {0x8900, kBoth, "Unable to open Lock In Amp 1"},
    {0x8901, kBoth, "Unable to open Lock In Amp 2"},
    {0x8902, kBoth, "Unable to close Lock In Amp 1"},
    {0x8903, kBoth, "Unable to close Lock In Amp 2"},
    {0x8904, kProcOnly, "Lock-In-Amp: %-70s"},
    {0x8904, kScanOnly, "Lock - In - Amp: %-70s"},
    {0x8905, kBoth, "Error occured in Lock In Amp"},
    {0x8906, kBoth, "Invalid string received from Lock In Amp"},
    {0x8A01, kBoth, "Coarse Stage Z Limit Exceeded"},
    {0x8A02, kBoth, "Coarse Stage X,Y Limit Exceeded"},
    {0x8A03, kBoth, "Coarse Stage Scan Timeout exceeded"},
    {0x8B89, kScanOnly, "DT3851 DLL error %x"},
    {0x8B8A, kScanOnly, "DT3851 DLL error %x"},
    {0x8B8B, kScanOnly, "DT3851 DLL error %x"},
    {0x8B8C, kScanOnly, "DT3851 DLL error %x"},
    {0x8B8D, kScanOnly, "DT3851 DLL error %x"},
    {0x8B8E, kScanOnly, "DT3851 DLL error %x"},
    {0x8B8F, kScanOnly, "DT3851 DLL error %x"},
    {0x8B90, kScanOnly, "DT3851 DLL error %x"},
    {0x8B91, kScanOnly, "DT3851 DLL error %x"},
    {0x8B92, kScanOnly, "DT3851 DLL error %x"},
    {0x8B93, kScanOnly, "DT3851 DLL error %x"},
    {0x8B94, kScanOnly, "DT3851 DLL error %x"},
    {0x8B95, kScanOnly, "DT3851 DLL error %x"},
    {0x8B96, kScanOnly, "DT3851 DLL error %x"},
    {0x8B97, kScanOnly, "DT3851 DLL error %x"},
    {0x8B98, kScanOnly, "DT3851 DLL error %x"},
    {0x8B99, kScanOnly, "DT3851 DLL error %x"},
    {0x8B9A, kScanOnly, "DT3851 DLL error %x"},
    {0x8B9B, kScanOnly, "DT3851 DLL error %x"},
    {0x8B9C, kScanOnly, "DT3851 DLL error %x"},
    {0x8D00, kBoth, " Error with TIGA %x"},
};

constexpr bool SortedByCode() {
  for (std::size_t i = 1; i < std::size(kGeneralErrors); ++i)
    if (kGeneralErrors[i - 1].code > kGeneralErrors[i].code) return false;
  return true;
}
static_assert(SortedByCode());

}  // namespace

const char* RuntimeErrorText(unsigned number) {
  // The classic run-time library's own messages for the numbers the
  // catalogue knows; the host system's strerror texts are never used.
  switch (number) {
    case 2: return "No such file or directory";
    case 7: return "Arg list too long";
    case 8: return "Exec format error";
    case 9: return "Bad file descriptor";
    case 12: return "Not enough space";
    case 13: return "Permission denied";
    case 17: return "File exists";
    case 18: return "Improper link";
    case 22: return "Invalid argument";
    case 24: return "Too many open files";
    case 28: return "No space left on device";
    case 33: return "Domain error";
    case 34: return "Result too large";
    case 36: return "Resource deadlock avoided";
    default: return nullptr;
  }
}

const char* GeneralErrorText(unsigned code) {
  auto it = std::lower_bound(std::begin(kGeneralErrors), std::end(kGeneralErrors), code,
                             [](const CatalogueEntry& e, unsigned c) { return e.code < c; });
  for (; it != std::end(kGeneralErrors) && it->code == code; ++it)
    if (it->libraries & kThisLibrary) return it->text;
  return nullptr;
}

unsigned ErrnoCode(int linux_errno) {
  // Linux and the legacy run-time agree on 1 to 34; above that the legacy
  // numbers are shifted, so those are translated by name.
  switch (linux_errno) {
    case EDEADLK: return 36;
    case ENAMETOOLONG: return 38;
    case ENOLCK: return 39;
    case ENOSYS: return 40;
    case ENOTEMPTY: return 41;
    case EILSEQ: return 42;
    default: return linux_errno < 0 ? 0u : static_cast<unsigned>(linux_errno);
  }
}

}  // namespace vorlan
