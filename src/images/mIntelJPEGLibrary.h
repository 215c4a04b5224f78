#pragma once
// The JPEG writer: a cDIBSection's rows, as they lie in memory, encoded by TurboJPEG.
#include <QByteArray>
#include <QString>

#include <stdexcept>

class cDIBSection;

namespace orv::images {

inline constexpr int kJpegQuality = 90;  // the quality the picture chooser writes with

// Error 26001 with the writer's texts ("Failed to initialise the IJL library: " or "Failed to
// save to JPG " followed by a code); detail says what went wrong in words.
class JpegError : public std::runtime_error {
public:
    JpegError(const QString& description, const QString& detail);
    int number() const { return 26001; }
    QString source() const;
    QString description() const { return description_; }
    QString detail() const { return detail_; }

private:
    QString description_;
    QString detail_;
};

// The JPEG file's bytes (4:2:0 sampling); throws JpegError, also for an empty section.
QByteArray encodeJpeg(const cDIBSection& dib, int quality);

// Writes the section to path at the quality. The file is written beside the target under a
// temporary name and renamed into place only when complete, so a failure leaves any file that
// was there as it was; a replaced file's permissions pass to the new one. Throws JpegError.
bool WriteJPEGFile(const cDIBSection& dib, const QString& path, int quality);

}  // namespace orv::images
