#pragma once
// Qt's model tester over a list model for the life of the check: every structural signal and every data read it
// makes is checked against the item model rules (row counts, indexes, the order of begin/end signals, data for
// every role). Each complaint fails the running test with the tester's own words.
//
//     MeetingRows rows;
//     ModelCheck check(&rows);         // before the first change
//     rows.setRows(...);               // each change is checked as it happens
#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

class ModelCheck {
public:
    explicit ModelCheck(QAbstractItemModel* model)
    {
        s_complaints = &m_complaints;
        s_previous = qInstallMessageHandler(&ModelCheck::collect);
        m_tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelCheck()
    {
        m_tester.reset();
        qInstallMessageHandler(s_previous);
        s_complaints = nullptr;
        for (const QString& complaint : m_complaints)
            ADD_FAILURE() << "model tester: " << complaint.toStdString();
    }
    // The complaints so far, which then no longer fail the test (the check's own test reads them).
    QStringList takeComplaints() { return std::exchange(m_complaints, {}); }
    ModelCheck(const ModelCheck&) = delete;
    ModelCheck& operator=(const ModelCheck&) = delete;

private:
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (s_complaints && context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest") &&
            type >= QtWarningMsg)
            s_complaints->append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }

    static inline QStringList* s_complaints = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_complaints;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
