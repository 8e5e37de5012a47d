// The TIF library's functions the decoder calls, each loaded at its first call
// (platform/os/lazy_library.h). Include after <tiffio.h>, last.
#pragma once

#include "platform/os/lazy_library.h"

#define TIFFClientOpenExt QZ_LAZY(kTiff, TIFFClientOpenExt)
#define TIFFClose QZ_LAZY(kTiff, TIFFClose)
#define TIFFGetField QZ_LAZY(kTiff, TIFFGetField)
#define TIFFOpenOptionsAlloc QZ_LAZY(kTiff, TIFFOpenOptionsAlloc)
#define TIFFOpenOptionsFree QZ_LAZY(kTiff, TIFFOpenOptionsFree)
#define TIFFOpenOptionsSetErrorHandlerExtR QZ_LAZY(kTiff, TIFFOpenOptionsSetErrorHandlerExtR)
#define TIFFOpenOptionsSetMaxSingleMemAlloc QZ_LAZY(kTiff, TIFFOpenOptionsSetMaxSingleMemAlloc)
#define TIFFOpenOptionsSetWarningHandlerExtR QZ_LAZY(kTiff, TIFFOpenOptionsSetWarningHandlerExtR)
#define TIFFRGBAImageOK QZ_LAZY(kTiff, TIFFRGBAImageOK)
#define TIFFReadRGBAImageOriented QZ_LAZY(kTiff, TIFFReadRGBAImageOriented)
#define TIFFSetField QZ_LAZY(kTiff, TIFFSetField)
