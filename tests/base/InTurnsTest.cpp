#include "base/InTurns.h"

#include "support/SpinUntil.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Holds this thread as a long step does (a large library's read).
void hold(int ms)
{
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < ms)
        QThread::usleep(500);
}
} // namespace

// What fell due while a step ran (a timer, input) is handled before the next step: two long steps in a row must
// never hold the loop up as one. The steps keep their order, and none runs once their context is gone.
TEST(InTurns, WhatFellDueDuringAStepComesBeforeTheNextStep)
{
    QStringList order;
    {
        QObject context;
        QTimer due;
        due.setSingleShot(true);
        due.setInterval(5);
        QObject::connect(&due, &QTimer::timeout, [&] { order << QStringLiteral("due"); });
        InTurns::run(&context, {[&] {
                                    due.start();
                                    hold(30);
                                    order << QStringLiteral("first");
                                },
                                [&] {
                                    hold(30);
                                    order << QStringLiteral("second");
                                },
                                [&] { order << QStringLiteral("third"); }});
        EXPECT_EQ(order.join(u' '), QStringLiteral("first")) << "the first step runs at once";
        ASSERT_TRUE(spinUntil([&] { return order.size() == 4; }));
        EXPECT_EQ(order.join(u' '), QStringLiteral("first due second third"));
    }
    order.clear();
    {
        auto context = std::make_unique<QObject>();
        InTurns::run(context.get(), {[&] { order << QStringLiteral("first"); }, [&] { order << QStringLiteral("second"); }});
        context.reset();
        QElapsedTimer waited;
        waited.start();
        spinUntil([&] { return waited.elapsed() > 50; });
        EXPECT_EQ(order.join(u' '), QStringLiteral("first")) << "no step once the context is gone";
    }
}
