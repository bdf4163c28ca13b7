// Text from outside (file names, meeting titles, page titles, invitations) is shown as text, never as markup: every
// Text and Label of the views states its format, plain everywhere but where C++ builds the markup from escaped
// text; and the view engine reads no address off this computer, so a picture named in outside text is never
// fetched.
#include "support/LoopbackServer.h"
#include "support/SpinUntil.h"
#include "support/TestPaths.h"
#include "ui/ViewEngine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// "<file>:<line>: <why>" for each Text or Label block of `qml` that sets no format of its own, or one other than
// plain text (styled text only where `styledAllowed`).
QStringList unsafeTexts(const QString& file, const QString& qml, bool styledAllowed)
{
    static const QRegularExpression opening(QStringLiteral("(?<![\\w.])(Text|Label)\\s*\\{"));
    static const QRegularExpression format(QStringLiteral("textFormat\\s*:\\s*Text\\.(\\w+)"));
    QStringList found;
    for (auto it = opening.globalMatch(qml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The block's own lines: nested blocks (anchors { }, children) left out.
        QString own;
        int depth = 1;
        for (qsizetype i = m.capturedEnd(); i < qml.size() && depth > 0; ++i) {
            const QChar c = qml.at(i);
            if (c == QLatin1Char('{'))
                ++depth;
            else if (c == QLatin1Char('}'))
                --depth;
            else if (depth == 1)
                own += c;
        }
        const QString where = QStringLiteral("%1:%2: ").arg(file).arg(qml.left(m.capturedStart()).count(QLatin1Char('\n')) + 1);
        const QRegularExpressionMatch f = format.match(own);
        if (!f.hasMatch())
            found << where + QStringLiteral("no textFormat (the default reads markup)");
        else if (f.captured(1) != QLatin1String("PlainText") && !(styledAllowed && f.captured(1) == QLatin1String("StyledText")))
            found << where + QStringLiteral("textFormat Text.") + f.captured(1);
    }
    return found;
}

} // namespace

TEST(PlainText, EveryTextOfTheViewsIsPlainButWhereC_plus_plusEscapesItsMarkup)
{
    // These build their markup in C++, with the outside text in it escaped (the caption, the island's found words,
    // the speaker strip's own words and numbers).
    const QStringList styled{QStringLiteral("recordings/MeetingPlayer.qml"), QStringLiteral("island/NoteRow.qml"),
                             QStringLiteral("workspace/SpeakerStrip.qml")};
    QStringList found;
    int files = 0;
    for (const TestPaths::ViewFile& view : TestPaths::viewFiles()) {
        ASSERT_TRUE(view.read) << view.name.toStdString();
        found << unsafeTexts(view.name, view.text, styled.contains(view.name));
        ++files;
    }
    EXPECT_GT(files, 200);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();

    // The check itself: it finds a Text without a format, one with rich text, and styled text outside the list,
    // and passes plain text set on the block itself (not on a nested one).
    const QString fixture = QStringLiteral("Item {\n"
                                           "    Text { text: model.name }\n"
                                           "    Label { textFormat: Text.RichText; text: title }\n"
                                           "    Text { anchors { fill: parent }\n textFormat: Text.PlainText; text: name }\n"
                                           "    Text { Text { textFormat: Text.PlainText }\n text: name }\n"
                                           "    Text { textFormat: Text.StyledText; text: markup }\n"
                                           "    ReturnKeyLabel { title: name }\n"
                                           "}\n");
    EXPECT_EQ(unsafeTexts(QStringLiteral("F.qml"), fixture, false),
              (QStringList{QStringLiteral("F.qml:2: no textFormat (the default reads markup)"),
                           QStringLiteral("F.qml:3: textFormat Text.RichText"),
                           QStringLiteral("F.qml:6: no textFormat (the default reads markup)"),
                           QStringLiteral("F.qml:8: textFormat Text.StyledText")}));
    EXPECT_EQ(unsafeTexts(QStringLiteral("F.qml"), fixture, true).size(), 3);
}

// A file named `<img src="http://…/card.png">Q3 deck` shown even as rich text, and a picture whose address came from
// outside: the engine's network refuses both, so the server hears nothing.
TEST(PlainText, TheViewEngineFetchesNoAddressOffThisComputer)
{
    int requests = 0;
    LoopbackServer server([&](const QByteArray&, const QByteArray&) {
        ++requests;
        return QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    const QString address = QStringLiteral("http://127.0.0.1:%1/card.png").arg(server.port());
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\n"
                                     "Item {\n"
                                     "    property alias status: picture.status\n"
                                     "    Image { id: picture; source: \"%1\" }\n"
                                     "    Text { textFormat: Text.RichText; text: '<img src=\"%1\">Q3 deck' }\n"
                                     "}\n")
                          .arg(address)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/PlainTextTest.qml")));
    std::unique_ptr<QObject> item(component.create());
    ASSERT_TRUE(item) << component.errorString().toStdString();
    // Image.Error is 3.
    ASSERT_TRUE(spinUntil([&] { return item->property("status").toInt() == 3; }, 10000));
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(requests, 0);
}
