#pragma once
// Writes a small valid GIF (all pixels of colour 0) for tests: Qt cannot write GIF itself.
#include <QByteArray>
#include <QFile>
#include <QString>

inline bool writeGif(const QString& path, int width, int height)
{
    QByteArray g("GIF89a");
    auto word = [&](int v) {
        g.append(char(v & 0xFF));
        g.append(char((v >> 8) & 0xFF));
    };
    word(width);
    word(height);
    g.append(char(0x80));  // global colour table of two entries
    g.append(char(0));
    g.append(char(0));
    g.append("\xFF\x00\x00\x00\x00\xFF", 6);
    g.append(',');
    word(0);
    word(0);
    word(width);
    word(height);
    g.append(char(0));
    g.append(char(2));  // LZW minimum code size
    // A clear code before every pixel keeps the codes three bits wide.
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    auto code = [&](int c) {
        acc |= quint32(c) << bits;
        bits += 3;
        while (bits >= 8) {
            data.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < width * height; ++i) {
        code(4);
        code(0);
    }
    code(5);
    if (bits > 0) data.append(char(acc & 0xFF));
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        g.append(char(block.size()));
        g.append(block);
    }
    g.append(char(0));
    g.append(';');
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(g) == g.size();
}
