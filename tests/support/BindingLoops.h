#pragma once
// The binding loops the views report while it lives (Qt only logs them: a test that must fail on one reads
// `lines`). Main thread only; one at a time.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>

struct BindingLoops {
    BindingLoops() { s_lines = &lines; s_previous = qInstallMessageHandler(&BindingLoops::collect); }
    ~BindingLoops() { qInstallMessageHandler(s_previous); s_lines = nullptr; }
    BindingLoops(const BindingLoops&) = delete;
    BindingLoops& operator=(const BindingLoops&) = delete;
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_lines && text.contains(QLatin1String("Binding loop"), Qt::CaseInsensitive))
            s_lines->append(text);
        if (s_previous)
            s_previous(type, context, text);
    }
    [[nodiscard]] std::string joined() const { return lines.join(QLatin1Char('\n')).toStdString(); }
    QStringList lines;
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};
