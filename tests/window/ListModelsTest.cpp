// Every list model of the window under Qt's model tester: fills that grow, repeat, shrink and empty the list, with
// every role read for every row after each.
#include "window/HomeRows.h"
#include "window/ModelCards.h"
#include "window/SetupCardModel.h"
#include "window/VariantRows.h"
#include "window/WindowCards.h"

#include "support/ModelCheck.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The row counts each model goes through: a first fill, the same rows again, fewer, none, more than ever.
const std::vector<int> fills = {3, 3, 1, 0, 5};

// Every role answers a value for every row, and nothing outside the list or for a role it does not have.
void expectEveryRoleAnswers(const QAbstractListModel& model, const char* name)
{
    const QHash<int, QByteArray> roles = model.roleNames();
    ASSERT_FALSE(roles.isEmpty()) << name;
    // An index within the row count must yield a valid QVariant for each named role. Valid means
    // holding a value, so an empty string or a zero still passes.
    for (int row = 0; row < model.rowCount(); ++row)
        for (auto role = roles.cbegin(); role != roles.cend(); ++role)
            EXPECT_TRUE(model.data(model.index(row), role.key()).isValid()) << name << " row " << row << " " << role.value().constData();
    // With 3 rows this asks for index(3), which Qt answers with an invalid index, so data() has to
    // cope with that. Taking the first role relies on the check above that there is one.
    EXPECT_FALSE(model.data(model.index(model.rowCount()), roles.cbegin().key()).isValid()) << name << ": past the end";
}

// Callers name Row themselves because it cannot be deduced from a lambda passed as a
// std::function. Model has to derive from HomeRowsModel, whose countChanged is watched here.
template <class Model, class Row> void runFills(const char* name, std::function<Row(int)> make)
{
    Model model;
    // Attached while the model is still empty, so the first fill is checked too. Being declared
    // after the model, it is also destroyed before it.
    ModelCheck check(&model);
    QSignalSpy counts(&model, &HomeRowsModel::countChanged);
    // The expected total is cumulative: fills of 3, 3, 1, 0 and 5 starting from an empty model
    // bring it to 1, 1, 2, 3 and 4.
    int last = 0, expectedCounts = 0;
    for (int n : fills) {
        std::vector<Row> rows;
        // Numbering restarts at 0 for every fill, so the second fill of 3 passes the same rows
        // again.
        for (int i = 0; i < n; ++i)
            rows.push_back(make(i));
        model.setRows(rows);
        expectedCounts += n != last ? 1 : 0;
        last = n;
        EXPECT_EQ(model.count(), n) << name;
        EXPECT_EQ(model.rowCount(), n) << name;
        EXPECT_EQ(counts.count(), expectedCounts) << name << ": count notifies only when it changes";
        expectEveryRoleAnswers(model, name);
    }
}

QString text(const char* what, int i) { return QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i); }

} // namespace

TEST(ListModels, WindowRowModelsKeepTheModelRules)
{
    runFills<MeetingRows, MeetingRow>("MeetingRows", [](int i) {
        MeetingRow r;
        r.id = text("event", i);
        r.title = text("Meeting", i);
        r.faces = {QVariantMap{{QStringLiteral("email"), QStringLiteral("a@example.org")}}};
        return r;
    });
    runFills<RecordingRows, RecordingRow>("RecordingRows", [](int i) { return RecordingRow{text("key", i), text("Take", i)}; });
    runFills<HitRows, HitRow>("HitRows", [](int i) { return HitRow{text("hit", i), text("Hit", i)}; });
    runFills<ModelRows, ModelRow>("ModelRows", [](int i) {
        ModelRow r;
        r.model = text("model", i);
        // A fixed instant, not the current time, keeps row i identical from one fill to the next.
        r.since = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        return r;
    });
    runFills<SetupRows, SetupRow>("SetupRows", [](int i) { return SetupRow{text("row", i), text("Row", i)}; });
    runFills<SectionRows, SectionRow>("SectionRows", [](int i) { return SectionRow{text("section", i), text("Section", i)}; });
    runFills<ActionRows, ActionRow>("ActionRows", [](int i) {
        ActionRow r;
        r.title = text("Action", i);
        return r;
    });
}

TEST(ListModels, AHitsProblemChangesItsRowInPlace)
{
    HitRows hits;
    ModelCheck check(&hits);
    hits.setRows({HitRow{QStringLiteral("a"), QStringLiteral("A")}, HitRow{QStringLiteral("b"), QStringLiteral("B")}});
    // The spies are made after setRows, so the initial fill is not counted.
    QSignalSpy resets(&hits, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&hits, &QAbstractItemModel::dataChanged);
    // Only the first call changes anything: the second repeats the same text and the third names
    // an id that no row has.
    hits.setProblem(QStringLiteral("b"), QStringLiteral("The recording is gone"));
    hits.setProblem(QStringLiteral("b"), QStringLiteral("The recording is gone"));
    hits.setProblem(QStringLiteral("missing"), QStringLiteral("no row"));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1) << "once, for the one row whose problem changed";
    // The first argument of dataChanged is the top left index, and "b" is the second row.
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(hits.data(hits.index(1), HitRows::ProblemRole).toString(), QStringLiteral("The recording is gone"));
}

TEST(ListModels, VariantRowsKeepTheModelRules)
{
    // The names given here are the keys the maps below must use. Rows go in through replace() as
    // maps, so runFills, which calls setRows(), does not fit.
    VariantRows rows({QStringLiteral("title"), QStringLiteral("count")});
    ModelCheck check(&rows);
    QSignalSpy counts(&rows, &VariantRows::countChanged);
    int last = 0, expectedCounts = 0;
    for (int n : fills) {
        QList<QVariantMap> list;
        for (int i = 0; i < n; ++i)
            list.append({{QStringLiteral("title"), text("Row", i)}, {QStringLiteral("count"), i}});
        rows.replace(list);
        expectedCounts += n != last ? 1 : 0;
        last = n;
        EXPECT_EQ(rows.count(), n);
        EXPECT_EQ(counts.count(), expectedCounts);
        expectEveryRoleAnswers(rows, "VariantRows");
    }
    // The last fill left 5 rows, so 4 is the last valid row and 5 is the first one past the end.
    EXPECT_EQ(rows.at(4, QStringLiteral("title")).toString(), QStringLiteral("Row 4"));
    EXPECT_FALSE(rows.at(5, QStringLiteral("title")).isValid());
}
