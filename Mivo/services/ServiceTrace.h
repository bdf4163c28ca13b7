#pragma once
// The record of the services' calls that tests read. Thread rule: main thread only (a plain value).
#include <QString>
#include <QStringList>

// Every call the traced test services (and the model's own start and stop steps) make, in order: lets tests
// check orders.
struct ServiceTrace {
    QStringList calls;
    void add(const QString& call) { calls.append(call); }
};
