// The old-file reader over thousands of randomly damaged copies of a small
// file: every damage must end in a clean error or a clean read, never in a
// crash or a read past the file. Built with the address and undefined-
// behaviour sanitizers, which turn any such read into a failure.
#include "legacy/zelreader.h"
#include "legacyfixtures.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

namespace fx = legacyfixtures;

namespace {
// Reads everything the importer would: every table, record and field.
int readEverything(std::span<const unsigned char> content) {
    int values = 0;
    try {
        const legacy::ZelFile file(content);
        legacy::TextDecoder decode;
        for (const legacy::Table& t : file.tables()) {
            for (const legacy::Record& r : file.rows(t)) {
                for (const legacy::Field& f : t.fields) {
                    try {
                        switch (f.type) {
                        case legacy::TypeString:
                            values += decode(r.bytes(&f)).size() >= 0;
                            break;
                        case legacy::TypeReference:
                            values += r.reference(&f) != 0;
                            break;
                        case legacy::TypeArray:
                            values += int(r.references(&f).size());
                            break;
                        case legacy::TypeReal4:
                        case legacy::TypeReal8:
                            values += r.real(&f) != 0;
                            break;
                        default:
                            values += r.integer(&f) != 0;
                        }
                    } catch (const legacy::FormatError&) {
                        ++values; // a field that does not fit its record
                    }
                }
            }
        }
    } catch (const legacy::FormatError& e) {
        if (e.message().isEmpty())
            qFatal("an error without a message");
        return -1;
    }
    return values;
}

// Numbers that tend to break readers: zero, one, limits, signs, the file size.
std::uint32_t awkwardNumber(QRandomGenerator& random, std::uint32_t fileSize) {
    const std::uint32_t numbers[] = {
        0,  1,          2,          3,          7,          8,        12,           16,           44,
        48, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffff0, fileSize, fileSize - 1, fileSize - 4, fileSize + 1};
    return random.bounded(4) == 0 ? random.generate() : numbers[random.bounded(int(std::size(numbers)))];
}
} // namespace

class TestZelReaderFuzz : public QObject {
    Q_OBJECT

private slots:
    void randomlyDamagedCopies() {
        if (const QString reason = fx::missingReason(); !reason.isEmpty())
            QFAIL(qPrintable(reason));
        const QByteArray original = fx::bytes(QStringLiteral("small32.zel"));
        const int intact = readEverything(fx::span(original));
        QVERIFY(intact > 0);

        // The header, the object index and the records are where damage
        // matters; the rest of the file is zeros.
        const std::uint32_t size = std::uint32_t(original.size());
        const std::uint32_t index = fx::indexAt(original);
        const std::uint32_t indexEnd = index + fx::u32(original, 16 + qsizetype(fx::u32(original, 4)) * 24 + 16) * 4;
        const std::uint32_t used = fx::u32(original, 76);
        QVERIFY(index < indexEnd && indexEnd <= size && used <= size);

        QRandomGenerator random(20240229);
        constexpr int copies = 5000;
        constexpr qint64 timeLimitMs = 60000;
        QElapsedTimer timer;
        timer.start();
        int tried = 0;
        int refused = 0;
        // Each copy lives in a buffer of exactly its size, so that the
        // sanitizer catches a read even one byte past its end.
        std::vector<unsigned char> whole(size);
        for (; tried < copies && timer.elapsed() < timeLimitMs; ++tried) {
            std::memcpy(whole.data(), original.constData(), size);
            std::span<unsigned char> copy(whole);
            const int damages = 1 + random.bounded(6);
            for (int d = 0; d < damages; ++d) {
                std::uint32_t at = 0;
                switch (random.bounded(4)) {
                case 0:
                    at = random.bounded(84u);
                    break;
                case 1:
                    at = index + random.bounded(indexEnd - index);
                    break;
                default:
                    at = random.bounded(used);
                }
                if (random.bounded(2) == 0) {
                    copy[at] = static_cast<unsigned char>(random.bounded(256));
                } else {
                    at = std::min(at & ~3u, size - 4);
                    const std::uint32_t v = awkwardNumber(random, size);
                    std::memcpy(copy.data() + at, &v, 4);
                }
            }
            int result = 0;
            if (random.bounded(8) == 0) {
                const std::vector<unsigned char> cut(whole.begin(), whole.begin() + random.bounded(size));
                result = readEverything(cut);
            } else {
                result = readEverything(copy);
            }
            if (result < 0)
                ++refused;
        }
        qInfo("%d damaged copies read in %lld ms, %d refused", tried, timer.elapsed(), refused);
        QVERIFY(tried >= 1000);
        QVERIFY(refused > 0);
    }
};

QTEST_MAIN(TestZelReaderFuzz)
#include "fuzz_zelreader.moc"
