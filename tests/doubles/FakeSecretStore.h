#pragma once
// A secret store in memory that counts its calls and can refuse writes: `refuseWrites` makes every write fail
// (as without a Secret Service) and leaves the earlier item as it was; `refuseRemoves` does the same for removals
// (a locked or refusing keyring). `silent` leaves every call unanswered, as a keyring whose unlock prompt nobody
// answers; `answerAll` then ends those calls as refused.
#include "platform/SecretStore.h"

#include <QCoroSignal>
#include <QTimer>
#include <map>
#include <utility>

class FakeSecretStore final : public SecretStore {
public:
    FakeSecretStore() { m_answer.setSingleShot(true); }
    QCoro::Task<std::optional<QString>> read(QString service, QString account) override
    {
        ++reads;
        if (silent) {
            co_await untilAnswered();
            co_return std::nullopt;
        }
        const auto it = items.find({service, account});
        co_return it == items.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<bool> write(QString service, QString account, QString value) override
    {
        ++writes;
        if (silent) {
            co_await untilAnswered();
            co_return false;
        }
        if (refuseWrites)
            co_return false;
        items[{service, account}] = value;
        co_return true;
    }
    QCoro::Task<bool> remove(QString service, QString account) override
    {
        ++removes;
        if (silent) {
            co_await untilAnswered();
            co_return false;
        }
        if (refuseRemoves)
            co_return false;
        items.erase({service, account});
        co_return true;
    }
    // Ends the calls left unanswered; each of them fails.
    void answerAll() { m_answer.start(0); }
    std::map<std::pair<QString, QString>, QString> items;
    bool refuseWrites = false;
    bool refuseRemoves = false;
    bool silent = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;

private:
    // Waits until answerAll(). (Awaited as a statement of its own: g++ 12 mishandles an await inside a condition.)
    QCoro::Task<> untilAnswered() { co_await qCoro(&m_answer, &QTimer::timeout); }
    QTimer m_answer;
};
