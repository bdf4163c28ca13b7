#pragma once
// Damaged and foreign report texts for the reader: a mutation loop over valid seeds (byte flips, cuts, splices,
// repeated pieces, values swapped for other JSON types and out-of-range numbers). Shared by the short test and
// the long fuzz run in bench/.
//
// Thread rule: one mutator per thread.
#include "diagnostics/CrashFiles.h"
#include "diagnostics/CrashReport.h"
#include "diagnostics/CrashSamples.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <random>
#include <vector>

class ReportMutator {
public:
    explicit ReportMutator(unsigned seed) : m_random(seed)
    {
        m_seeds.push_back(CrashSamples::crashFile().toUtf8());
        for (const CrashReport& r : CrashSamples::fixtures())
            m_seeds.push_back(r.toJson(CrashReport::DateForm::referenceSeconds));
        m_seeds.push_back(QByteArrayLiteral(
            "{\"app_name\":\"Mivo\",\"bug_type\":\"309\",\"app_version\":\"1.0\",\"build_version\":\"1\",\"bundleID\":"
            "\"example.mivo.mac\"}\n{\"exception\":{\"type\":\"EXC_CRASH\",\"signal\":\"SIGABRT\"},\"asi\":{\"Mivo\":"
            "[\"x\",\"y\"],\"o\":\"z\"},\"faultingThread\":0,\"threads\":[{\"triggered\":true,\"frames\":[{\"imageIndex\":"
            "0,\"imageOffset\":1},{\"imageIndex\":0,\"symbol\":\"_ZN7MivoApp3runEiPPc\",\"symbolLocation\":3}]}],"
            "\"usedImages\":[{\"name\":\"Mivo\"}]}\n"));
    }

    QByteArray next()
    {
        QByteArray text = m_seeds[pick(m_seeds.size())];
        const int rounds = 1 + int(pick(6));
        for (int i = 0; i < rounds; ++i)
            mutate(text);
        return text;
    }

    // Feeds one text to every reader; a crash or a hang here is the fault being looked for.
    static void feed(const QByteArray& text)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString asText = QString::fromUtf8(text);
        for (const auto& report : {CrashFiles::parse(asText, QStringLiteral("example.mivo.mac"), now, QStringLiteral("Mivo-1.ips")),
                                   CrashReport::fromJson(text, CrashReport::DateForm::referenceSeconds),
                                   CrashReport::fromJson(text, CrashReport::DateForm::iso8601)}) {
            if (!report)
                continue;
            (void)report->text();
            (void)report->toJson(CrashReport::DateForm::iso8601);
            (void)CrashReport::makeSignature(report->kind, report->exception, report->frames);
            (void)CrashReport::makeTitle(report->exception, report->frames);
        }
    }

private:
    size_t pick(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(m_random) : 0; }

    void mutate(QByteArray& t)
    {
        static const char* const values[] = {"null", "true", "-1", "1e309", "9007199254740993", "-0", "\"\"", "[]",
                                             "{}", "[[[[[[[[", "\"\\ud800\"", "\"\\u0000\"", "4294967296", "0.5",
                                             "\"309\"", "\"example.mivo.mac\"", "\n", "\xff\xfe", "\"/home/x/y\""};
        const int size = int(t.size());
        switch (pick(9)) {
        case 0: // flip a byte
            if (size)
                t[qsizetype(pick(size_t(size)))] = char(pick(256));
            break;
        case 1: // cut the tail
            t.truncate(qsizetype(pick(size_t(size) + 1)));
            break;
        case 2: // delete a piece
            if (size)
                t.remove(qsizetype(pick(size_t(size))), qsizetype(1 + pick(16)));
            break;
        case 3: // insert a value at a random place
            t.insert(qsizetype(pick(size_t(size) + 1)), values[pick(std::size(values))]);
            break;
        case 4: { // replace the value after a ':' by another type
            const qsizetype at = t.indexOf(':', qsizetype(pick(size_t(size) + 1)));
            if (at < 0)
                break;
            qsizetype end = at + 1;
            while (end < t.size() && t[end] != ',' && t[end] != '}' && t[end] != ']')
                ++end;
            t.replace(at + 1, end - at - 1, values[pick(std::size(values))]);
            break;
        }
        case 5: { // repeat a piece
            if (!size)
                break;
            const qsizetype from = qsizetype(pick(size_t(size)));
            const QByteArray piece = t.mid(from, qsizetype(1 + pick(64)));
            t.insert(from, piece.repeated(int(1 + pick(8))));
            break;
        }
        case 6: { // splice with another seed
            const QByteArray& other = m_seeds[pick(m_seeds.size())];
            t = t.left(qsizetype(pick(size_t(size) + 1))) + other.mid(qsizetype(pick(size_t(other.size()) + 1)));
            break;
        }
        case 7: // drop the line feed between header and body
            t.replace('\n', ' ');
            break;
        default: // nest deeply
            t.insert(qsizetype(pick(size_t(size) + 1)), QByteArray(int(1 + pick(2000)), '['));
            break;
        }
    }

    std::mt19937 m_random;
    std::vector<QByteArray> m_seeds;
};
