// Numeric host texts read as the system resolver reads them, and which addresses count as public.
#include "prep/SafeFetch.h"

#include <gtest/gtest.h>

TEST(SafeFetch, NumericHostsAsTheResolverReadsThem)
{
    // The last part fills all the bytes that are left, so 127.1 is 127.0.0.1. A leading 0x means
    // hexadecimal and a leading 0 octal, which makes 010 equal 8. 2130706433 is 127 × 2^24 + 1.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"127.0.0.1", "127.0.0.1"}, {"127.1", "127.0.0.1"},       {"0x7f.0.0.1", "127.0.0.1"},
        {"2130706433", "127.0.0.1"}, {"017700000001", "127.0.0.1"}, {"10.0x10.1", "10.16.0.1"},
        {"192.168.010.1", "192.168.8.1"},
    };
    for (const auto& [text, address] : cases) {
        const auto parsed = SafeFetch::numericIPv4(QString::fromLatin1(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->toString(), QString::fromLatin1(address)) << text;
    }
    // Refused are names, five parts, empty parts, 256 in a one-byte place, the non-octal digit in
    // 08, and 65536 where two bytes remain.
    for (const char* text : {"acme.com", "1.2.3.4.5", "256.1.1.1", "1..2", "", "08.1.1.1", "1.2.65536"})
        EXPECT_FALSE(SafeFetch::numericIPv4(QString::fromLatin1(text))) << text;
}

TEST(SafeFetch, OnlyPublicUnicastAddresses)
{
    // IPv6 forms that embed an IPv4 address are judged by it: 2002:c0a8:101::1 carries
    // 192.168.1.1.
    for (const char* a : {"127.0.0.1", "10.1.2.3", "172.16.0.1", "192.168.1.1", "100.64.0.1", "169.254.1.1", "0.0.0.0",
                          "224.0.0.1", "255.255.255.255", "::", "::1", "::ffff:127.0.0.1", "::ffff:10.0.0.1", "fc00::1",
                          "fd12::1", "fe80::1", "ff02::1", "64:ff9b::a00:1", "2002:c0a8:101::1",
                          "::ffff:0:127.0.0.1", "::ffff:0:10.0.0.1", "::ffff:0:192.168.1.1", "::ffff:0:0.0.0.0"})
        EXPECT_FALSE(SafeFetch::isPublicAddress(QHostAddress(QString::fromLatin1(a)))) << a;
    // The same embedding passes when the inner address is public.
    for (const char* a : {"93.184.216.34", "8.8.8.8", "2606:4700::1111", "::ffff:8.8.8.8", "::ffff:0:8.8.8.8"})
        EXPECT_TRUE(SafeFetch::isPublicAddress(QHostAddress(QString::fromLatin1(a)))) << a;
}
