/*
 * Encodes a cDIBSection to JPEG through TurboJPEG and writes the bytes to a file, turning each
 * failure into a JpegError with a numeric code in its description. Code -1 covers a compressor
 * that could not start and an empty section, -2 a fatal compression error, -3 any other
 * compression error, and -4 a failed write or rename.
 */
#include "images/mIntelJPEGLibrary.h"

#include "images/PictureFiles.h"
#include "images/cDIBSection.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <turbojpeg.h>

namespace orv::images {

JpegError::JpegError(const QString& description, const QString& detail)
    : std::runtime_error(description.toStdString()), description_(description), detail_(detail)
{
}

QString JpegError::source() const
{
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The executable's base name, or a fixed name when that is empty, followed by the module's
    // name.
    return (exe.isEmpty() ? QStringLiteral("orvanta") : exe) + QStringLiteral(".mIntelJPEGLibrary");
}

namespace {

[[noreturn]] void saveFailed(int code, const QString& detail)
{
    throw JpegError(QStringLiteral("Failed to save to JPG ") + QString::number(code), detail);
}

}  // namespace

QByteArray encodeJpeg(const cDIBSection& dib, int quality)
{
    tjhandle tj = tjInitCompress();
    if (!tj)
        throw JpegError(QStringLiteral("Failed to initialise the IJL library: -1"),
                        QString::fromLocal8Bit(tjGetErrorStr2(nullptr)));
    if (dib.isEmpty()) {
        // The handle is destroyed before each throw, since nothing after the throw releases it.
        tjDestroy(tj);
        saveFailed(-1, QStringLiteral("empty picture"));
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The rows go in as they lie: bottom-up, blue-green-red, padded to the section's stride.
    const int rc = tjCompress2(tj, dib.DIBSectionBitsPtr(), dib.Width(), dib.BytesPerScanLine(),
                               dib.Height(), TJPF_BGR, &out, &size, TJSAMP_420, quality,
                               TJFLAG_BOTTOMUP);
    if (rc != 0) {
        const QString detail = QString::fromLocal8Bit(tjGetErrorStr2(tj));
        const int code = tjGetErrorCode(tj) == TJERR_FATAL ? -2 : -3;
        // The output buffer is freed along with the handle before the throw.
        tjFree(out);
        tjDestroy(tj);
        saveFailed(code, detail);
    }
    // The bytes are copied into the QByteArray before tjFree releases TurboJPEG's buffer.
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

bool WriteJPEGFile(const cDIBSection& dib, const QString& path, int quality)
{
    const QByteArray bytes = encodeJpeg(dib, quality);
    PendingFile file(QFileInfo(path).absolutePath());
    // A failure at any step, the final rename included, throws code -4 with the pending file's
    // error text; otherwise the answer is true, so the function never returns false.
    if (!file.ok() || !file.write(bytes) || !file.finish() || !file.replace(path))
        saveFailed(-4, file.error());
    return true;
}

}  // namespace orv::images
