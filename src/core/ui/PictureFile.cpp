/*
 * Reads the whole file and returns its bytes only when the read succeeded and Qt can decode them
 * as an image; a failed open, a read error or undecodable bytes each become an error naming the
 * path.
 */
#include "core/ui/PictureFile.h"

#include <QFile>
#include <QImage>

namespace dorudi {

Result<QByteArray> readPicture(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("The picture %1 cannot be read.").arg(path)};
    const QByteArray bytes = file.readAll();
    QImage image;
    if (file.error() != QFileDevice::NoError || !image.loadFromData(bytes))
        return Error{QStringLiteral("The file %1 is not a picture that can be shown.").arg(path)};
    return bytes;
}

} // namespace dorudi
