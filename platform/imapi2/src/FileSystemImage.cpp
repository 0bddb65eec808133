// The file-system image and the streams handed to the data writer.
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/WString.h"
#include "com/Server.h"
#include "imapi2/Imapi2.h"
#include "starburn/DiscImage.h"

namespace imapi2 {
namespace {

// Builds a disc image from folder trees and hands it out as a stream, and opens plain files as
// streams of the same kind. FileSystemImage collects the label and trees in one DiscImage;
// CreateResultImage finishes it, checks its size and passes it to a Result, whose ImageStream
// reads it from front to back. The three share that one DiscImage through shared_ptr, so it lives
// as long as the last of them, and its read position is common to them. This string holds the
// reason of a failure for the thread that made the call.
thread_local std::string t_imageError;

// Keeps the reason of a failed call for FileSystemImageError, clears it on success.
HRESULT Answer(HRESULT hr, std::string reason = {})
{
    t_imageError = FAILED(hr) ? std::move(reason) : std::string();
    return hr;
}

// Owns the descriptor and closes it when destroyed. Reads follow the descriptor's own offset, and
// the size is the one seen at opening.
class FileStream final : public com::Object<IStream> {
public:
    FileStream(int fd, ULONGLONG size) : m_fd(fd), m_size(size) {}
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override
    {
        if (!buffer) return E_POINTER;
        ssize_t got;
        // A signal can interrupt read before any data arrives; that is no failure, so the call is
        // repeated.
        do {
            got = ::read(m_fd, buffer, size);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return E_FAIL;
        if (read) *read = static_cast<ULONG>(got);
        // A short read returns S_FALSE, which still counts as success. At the end of the file that
        // comes with a count of 0, the sign StreamSource stops on.
        return static_cast<ULONG>(got) == size ? S_OK : S_FALSE;
    }
    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (!stat) return E_POINTER;
        stat->cbSize = m_size;
        return S_OK;
    }

protected:
    ~FileStream() override { ::close(m_fd); }
    void* FindInterface(REFIID iid) override { return iid == IID_IStream ? static_cast<IStream*>(this) : nullptr; }

private:
    int m_fd;
    ULONGLONG m_size;
};

// The finished image, read out as it is made.
class ImageStream final : public com::Object<IStream> {
public:
    explicit ImageStream(std::shared_ptr<starburn::DiscImage> image) : m_image(std::move(image)) {}
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override
    {
        if (!buffer) return E_POINTER;
        // The request is cut to what is left: asking for 4096 bytes with 2048 left reads 2048 and
        // returns S_FALSE. At the end n is 0 and the image is not read at all.
        std::uint64_t left = m_image->SizeInBytes() - m_image->Position();
        ULONG n = static_cast<ULONG>(std::min<std::uint64_t>(size, left));
        if (n && !m_image->Read(buffer, n, nullptr)) return E_FAIL;
        if (read) *read = n;
        return n == size ? S_OK : S_FALSE;
    }
    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (!stat) return E_POINTER;
        stat->cbSize = m_image->SizeInBytes();
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override { return iid == IID_IStream ? static_cast<IStream*>(this) : nullptr; }

private:
    std::shared_ptr<starburn::DiscImage> m_image;
};

class Result final : public com::Object<IFileSystemImageResult> {
public:
    explicit Result(std::shared_ptr<starburn::DiscImage> image) : m_image(std::move(image)) {}
    HRESULT get_ImageStream(IStream** stream) override
    {
        if (!stream) return E_POINTER;
        *stream = nullptr;
        // The position belongs to the shared image, so once reading has begun no new stream could
        // start at the front.
        if (m_image->Position() != 0) return E_FAIL; // one read-out per result
        return com::CreateObject<ImageStream>(IID_IStream, reinterpret_cast<void**>(stream), m_image);
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IFileSystemImageResult ? static_cast<IFileSystemImageResult*>(this) : nullptr;
    }

private:
    std::shared_ptr<starburn::DiscImage> m_image;
};

// One object serves as both the image and its root folder, so trees added through the root go
// straight into m_image.
class FileSystemImage final : public com::Object<IFileSystemImage, IFsiDirectoryItem> {
public:
    FileSystemImage() : m_image(std::make_shared<starburn::DiscImage>()) {}

    HRESULT put_FileSystemsToCreate(LONG fileSystems) override
    {
        // Nothing is stored: the bridge is the only layout made, so the call merely confirms or
        // refuses the choice.
        return fileSystems == (FsiFileSystemISO9660 | FsiFileSystemUDF) ? S_OK : E_INVALIDARG;
    }
    HRESULT put_FreeMediaBlocks(LONG blocks) override
    {
        if (blocks < 0) return E_INVALIDARG;
        m_freeBlocks = blocks;
        return S_OK;
    }
    HRESULT get_Root(IFsiDirectoryItem** root) override
    {
        if (!root) return E_POINTER;
        *root = static_cast<IFsiDirectoryItem*>(this);
        // The root is this same object, so the caller gets a reference of its own to release, and
        // holding the root keeps the image alive.
        AddRef();
        return S_OK;
    }
    HRESULT put_VolumeName(BSTR name) override
    {
        if (!name) return E_INVALIDARG;
        m_image->SetVolumeLabel(std::u16string(base::View(name)));
        return S_OK;
    }
    HRESULT CreateResultImage(IFileSystemImageResult** result) override
    {
        if (!result) return Answer(E_POINTER);
        *result = nullptr;
        std::string error;
        // Finishing comes before the size check, which compares the finished image with the disc.
        if (!m_image->Finish(&error)) return Answer(IMAPI_E_FSI_INTERNAL_ERROR, error);
        // An exact fit passes: with 1000 free blocks, 1000 sectors are accepted and 1001 refused.
        // The cast is sound because put_FreeMediaBlocks lets no negative number in.
        if (m_freeBlocks > 0 && m_image->SizeInSectors() > static_cast<std::uint32_t>(m_freeBlocks)) {
            return Answer(IMAPI_E_IMAGE_SIZE_LIMIT, "the image needs " + std::to_string(m_image->SizeInSectors()) +
                                                        " sectors, the disc has " + std::to_string(m_freeBlocks));
        }
        return Answer(com::CreateObject<Result>(IID_IFileSystemImageResult, reinterpret_cast<void**>(result), m_image));
    }

    HRESULT AddTree(BSTR path, VARIANT_BOOL includeBase) override
    {
        if (!path) return Answer(E_INVALIDARG);
        // Only the contents of a folder can be added, not the folder itself.
        if (includeBase != VARIANT_FALSE) return Answer(E_NOTIMPL);
        std::string error;
        // Each failure of the image's AddTree gets the same result code; what really went wrong is
        // in the text kept for FileSystemImageError.
        return m_image->AddTree(base::Utf16ToUtf8(base::View(path)), &error) ? Answer(S_OK)
                                                                             : Answer(HRESULT_PATH_NOT_FOUND, error);
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        // The casts matter: the two interfaces are separate bases with different addresses, and
        // the caller receives an untyped pointer.
        if (iid == IID_IFileSystemImage) return static_cast<IFileSystemImage*>(this);
        if (iid == IID_IFsiDirectoryItem) return static_cast<IFsiDirectoryItem*>(this);
        return nullptr;
    }

private:
    std::shared_ptr<starburn::DiscImage> m_image;
    LONG m_freeBlocks = 0;
};

} // namespace
} // namespace imapi2

HRESULT CreateStreamOnFile(const std::string& path, IStream** stream)
{
    if (!stream) return E_POINTER;
    *stream = nullptr;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Any failure to open gives this result, a lack of permission included.
    if (fd < 0) return HRESULT_FILE_NOT_FOUND;
    struct stat st {};
    // Opening a folder for reading succeeds, so the type is checked here. Only a regular file has
    // an st_size that can serve as the stream's length. Asking by descriptor describes the very
    // file that was opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return E_FAIL;
    }
    // The descriptor passes to the FileStream, which closes it from then on.
    return com::CreateObject<imapi2::FileStream>(IID_IStream, reinterpret_cast<void**>(stream), fd,
                                                 static_cast<ULONGLONG>(st.st_size));
}

HRESULT CreateFileSystemImage(IFileSystemImage** out)
{
    return com::CreateObject<imapi2::FileSystemImage>(IID_IFileSystemImage, reinterpret_cast<void**>(out));
}

std::string FileSystemImageError()
{
    // Must be called on the thread of the failed call, and before that thread's next AddTree or
    // CreateResultImage replaces the text.
    return imapi2::t_imageError;
}
