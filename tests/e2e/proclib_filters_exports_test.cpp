// proclib's filter exports as the host calls them: a stored scan opened,
// filtered by each median, convolution, edge kernel and the derivative into
// new items with their codes, the user's kernel exchanged with the filter
// dialog and used, and the result saved and opened again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "e2e/proclib_exports_fixture.h"
#include "vorlan/proclib_filters.h"

namespace {

class ProclibFiltersExports : public ProclibExports {
 protected:
  ProclibFiltersExports() : ProclibExports("proclib-filters-exports") {}
};

TEST_F(ProclibFiltersExports, FiltersMakeItemsWithTheirResults) {
  Run([&] {
    // A flat scan of 1000 with one spike: the medians remove it.
    ImageHeaderType* flat = OpenImage("flat", 64, [](int x, int y) {
      return static_cast<std::uint16_t>(x == 20 && y == 30 ? 60000 : 1000);
    });
    ASSERT_NE(flat, nullptr);
    CALL(dl_ImageMedianFilter5);
    ImageHeaderType* median5 = Current();
    ASSERT_NE(median5, flat);
    EXPECT_EQ(median5->pixelData[30 * 64 + 20], 1000);
    EXPECT_EQ(flat->pixelData[30 * 64 + 20], 60000) << "the source is kept";
    CALL(dl_SetCurrentImagePtr, flat);
    CALL(dl_ImageMedianFilter9);
    EXPECT_EQ(Current()->pixelData[30 * 64 + 20], 1000);
    EXPECT_NE(Current(), median5);

    // The low pass (kind 1) keeps a constant; the Laplace edge kernel (5)
    // sums to 0; kernel kinds give their history codes.
    ImageHeaderType* level = OpenImage("level", 64, [](int, int) { return 777; });
    CALL(dl_Convolve3x3, 1);
    EXPECT_EQ(Pixels(Current()), std::vector<std::uint16_t>(64 * 64, 777));
    EXPECT_EQ(LastCode(Current()), 1);
    CALL(dl_SetCurrentImagePtr, level);
    CALL(dl_Convolve5x5, 2);
    EXPECT_EQ(LastCode(Current()), 7);
    CALL(dl_SetCurrentImagePtr, level);
    CALL(dl_EdgeEnhance3x3, 5);
    EXPECT_EQ(Pixels(Current()), std::vector<std::uint16_t>(64 * 64, 0));
    EXPECT_EQ(LastCode(Current()), 15);

    // The derivative along x of a ramp of 10 per column: 32 x 10.
    ImageHeaderType* ramp = OpenImage("ramp", 64, [](int x, int y) {
      return static_cast<std::uint16_t>(1000 + 10 * x + 100 * y);
    });
    Answers().QueueAnswer("0");
    CALL(dl_DifferentiateImage);
    ASSERT_NE(Current(), ramp);
    EXPECT_EQ(Current()->pixelData[10 * 64 + 10], 320);
    EXPECT_TRUE(Logged("Differentiate 'ramp' at 0 degrees to x-axis"));

    // The saved result opens again with its pixels.
    const std::vector<std::uint16_t> made = Pixels(Current());
    ImageHeaderType* again = SaveAndReopen("derivative");
    EXPECT_EQ(Pixels(again), made);

    // A kind out of range is a catalogue error and makes no item.
    CALL(dl_SetCurrentImagePtr, level);
    const int items = Items();
    CALL(dl_Convolve3x3, 8);
    EXPECT_EQ(Items(), items);
    EXPECT_EQ(Current(), level);
  });
}

TEST_F(ProclibFiltersExports, KernelsGoBetweenTheDialogAndTheFilters) {
  Run([&] {
    std::int16_t v[25] = {};
    CALL(dl_Get3x3KernelParam, 2, v);
    EXPECT_EQ(std::vector<std::int16_t>(v, v + 9),
              (std::vector<std::int16_t>{1, 2, 1, 2, 4, 2, 1, 2, 1}));
    CALL(dl_GetEE3x3KernelParam, 5, v);
    EXPECT_EQ(v[4], 8);
    CALL(dl_Get5x5KernelParam, 3, v);
    EXPECT_EQ(v[12], 25);

    // The user's 3 x 3 kernel of kind 6: a shift by one column to the left
    // of the image; the 5 x 5 of kind 7: a shift by two columns.
    const std::int16_t shift[9] = {0, 0, 0, 0, 0, 1, 0, 0, 0};
    CALL(dl_Set3x3KernelParam, 6, shift);
    CALL(dl_Get3x3KernelParam, 6, v);
    EXPECT_EQ(std::vector<std::int16_t>(v, v + 9), std::vector<std::int16_t>(shift, shift + 9));
    std::int16_t shift2[25] = {};
    shift2[14] = 1;
    CALL(dl_Set5x5KernelParam, 7, shift2);
    CALL(dl_Get5x5KernelParam, 7, v);
    EXPECT_EQ(v[14], 1);
    EXPECT_EQ(v[12], 0);

    ImageHeaderType* ramp =
        OpenImage("ramp", 64, [](int x, int y) { return static_cast<std::uint16_t>(100 * x + y); });
    CALL(dl_Convolve3x3, 6);
    const ImageHeaderType* shifted = Current();
    EXPECT_EQ(shifted->pixelData[5 * 64 + 10], 100 * 11 + 5);
    EXPECT_EQ(LastCode(shifted), 73);
    CALL(dl_SetCurrentImagePtr, ramp);
    CALL(dl_Convolve5x5, 7);
    EXPECT_EQ(Current()->pixelData[5 * 64 + 10], 100 * 12 + 5);

    // A built-in kernel is not set; a wrong kind copies nothing.
    std::int16_t zero[25] = {};
    CALL(dl_Set5x5KernelParam, 3, zero);
    CALL(dl_Get5x5KernelParam, 3, v);
    EXPECT_EQ(v[12], 25);
    std::fill(std::begin(v), std::end(v), std::int16_t(99));
    CALL(dl_Get3x3KernelParam, 0, v);
    EXPECT_EQ(v[0], 99);
  });
}

}  // namespace
