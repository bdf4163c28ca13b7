#pragma once
#include "base/MivoError.h"

#include <QString>
#include <utility>

// The next `count` opens of a double fail with `message` (a stream or grab the platform refused).
//
// Thread rule: the thread that owns the double.
class FailNext {
public:
    void arm(int count, QString message)
    {
        m_count = count;
        m_message = std::move(message);
    }
    // Throws the armed failure while any is left.
    void throwIfArmed()
    {
        if (m_count > 0) {
            --m_count;
            throw MivoError(m_message);
        }
    }

private:
    int m_count = 0;
    QString m_message;
};
