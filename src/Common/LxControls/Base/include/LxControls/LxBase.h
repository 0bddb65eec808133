// The base library's names for the class library's exceptions and streams,
// and the date-time value the class library does not offer.
#pragma once

#include <string>

#include "base/Types.h"
#include "vcl/Classes.h"

namespace lx {

using String = std::u16string;

using vcl::EAssertionFailed;
using vcl::EConvertError;
using vcl::EFCreateError;
using vcl::EFOpenError;
using vcl::EInOutError;
using vcl::EListError;
using vcl::EOutOfResources;
using vcl::EStreamError;
using vcl::Exception;
using vcl::ListCapacityError;
using vcl::ListIndexError;

using vcl::soBeginning;
using vcl::soCurrent;
using vcl::soEnd;
using vcl::TMemoryStream;
using vcl::TSeekOrigin;
using vcl::TStream;

// Days since 1899-12-30, the time of day as the fraction.
using TDateTime = double;
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
// False when the value lies outside years 1..9999.
bool DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
TDateTime Now();

} // namespace lx
