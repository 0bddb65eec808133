// Class-library pieces the base library needs and the shared class library
// does not offer yet: the exception classes with their fixed texts, the
// stream base with a memory stream, and the date-time value.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "base/Types.h"

namespace lx {

using String = std::u16string;

class Exception : public std::exception {
public:
    explicit Exception(String message);
    const String& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    String message_;
    std::string utf8_;
};

class EListError : public Exception {
public:
    using Exception::Exception;
};
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EThread : public Exception {
public:
    using Exception::Exception;
};
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};
class EConvertError : public Exception {
public:
    using Exception::Exception;
};
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};
class EInOutError : public Exception {
public:
    EInOutError(String message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode;
};

// "List index out of bounds (%d)" and friends.
[[noreturn]] void ListIndexError(int index);
[[noreturn]] void ListCapacityError(int capacity);

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
public:
    virtual ~TStream() = default;
    virtual LONGLONG Read(void* buffer, LONGLONG count) = 0;
    virtual LONGLONG Write(const void* buffer, LONGLONG count) = 0;
    virtual LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) = 0;
    virtual void SetSize(LONGLONG size) = 0;
    LONGLONG Position() { return Seek(0, soCurrent); }
    void SetPosition(LONGLONG position) { Seek(position, soBeginning); }
    LONGLONG Size();
    void ReadBuffer(void* buffer, LONGLONG count);          // EStreamError on a short read
    void WriteBuffer(const void* buffer, LONGLONG count);   // EStreamError on a short write
};

class TMemoryStream : public TStream {
public:
    LONGLONG Read(void* buffer, LONGLONG count) override;
    LONGLONG Write(const void* buffer, LONGLONG count) override;
    LONGLONG Seek(LONGLONG offset, TSeekOrigin origin) override;
    void SetSize(LONGLONG size) override;
    BYTE* Memory() { return data_.data(); }
    const std::vector<BYTE>& Bytes() const { return data_; }

private:
    std::vector<BYTE> data_;
    size_t position_ = 0;
};

// Days since 1899-12-30, the time of day as the fraction.
using TDateTime = double;
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
// False when the value lies outside years 1..9999.
bool DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);
TDateTime Now();

} // namespace lx
