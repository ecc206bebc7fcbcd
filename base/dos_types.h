// The DOS date and time records kept in data-item headers and mask files;
// they are part of the host-visible data-item record.
#pragma once
#include "vorlan/image_record.h"
