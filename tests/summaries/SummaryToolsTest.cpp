// The summary developer tools: the model listing from what is on disk, and the summarise tool's failures.
#include "diagnostics/SummaryTools.h"
#include "summaries/LocalLLMEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

struct PrivatePlaces {
    QTemporaryDir home;
    PrivatePlaces()
    {
        LocalLLMEngine::Places p;
        p.hubCache = home.filePath("hub");
        p.home = home.path();
        p.physicalMemory = 8LL << 30;
        LocalLLMEngine::setPlacesForTesting(p);
    }
    ~PrivatePlaces() { LocalLLMEngine::setPlacesForTesting(std::nullopt); }
};

} // namespace

TEST(SummaryTools, ModelListingSaysWhatIsOnDisk)
{
    PrivatePlaces places;
    QString text;
    QTextStream out(&text);
    SummaryTools::listModels(out);
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "summaries: none — would download ours");
    EXPECT_EQ(lines[2].left(36), "listed as: Qwen 3.5 4B by Alibaba | ");

    // Another program's model folder: listed with its size, and as the user's own.
    const QString folder = places.home.filePath(".lmstudio/models/someone/Qwen3-8B-GGUF");
    QDir().mkpath(folder);
    QFile model(folder + "/Qwen3-8B-Q4_K_M.gguf");
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write(QByteArray(2'500'000, 'x'));
    model.close();
    LocalLLMEngine::forgetFound();
    text.clear();
    SummaryTools::listModels(out);
    EXPECT_TRUE(text.startsWith("summaries: Qwen3-8B-GGUF (8.0B, 2 MB) at " + folder + " (the user's own copy)\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("listed as: Qwen3 8B, already on this computer | "));
}

TEST(SummaryTools, SummariseRefusesABadFileBeforeTheEngineLine)
{
    PrivatePlaces places;
    QString text;
    QTextStream out(&text);
    EXPECT_EQ(SummaryTools::summarize(places.home.filePath("missing.json"), {}, {}, out), 1) << "a failure ends the tool with a non-zero status";
    EXPECT_EQ(text, "failed: The transcript file can't be read.\n");
    QFile bad(places.home.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"not\":\"lines\"}");
    bad.close();
    text.clear();
    EXPECT_EQ(SummaryTools::summarize(bad.fileName(), {}, {}, out), 1);
    EXPECT_EQ(text, "failed: That file isn't a transcript.\n");
    QFile empty(places.home.filePath("empty.json"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("[]");
    empty.close();
    text.clear();
    EXPECT_EQ(SummaryTools::summarize(empty.fileName(), {}, {}, out), 1);
    EXPECT_EQ(text, "The summary model isn't downloaded on this computer\n");
}
