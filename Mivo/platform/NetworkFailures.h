#pragma once
#include <QNetworkReply>

// The URL-loading error code of a transfer that failed with `error`, as NetworkError carries it and the network
// watch reads it: -1001 timed out, -1003 host not found, -1004 refused, -1005 connection lost, -1009 not connected;
// 0 when the failure is none of the connection failures (an answer the server gave, a protocol fault, an abort).
//
// Thread rule: any thread.
[[nodiscard]] inline int urlErrorCodeOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError: return -1001;
    case QNetworkReply::HostNotFoundError: return -1003;
    case QNetworkReply::ConnectionRefusedError: return -1004;
    case QNetworkReply::RemoteHostClosedError: return -1005;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return -1009;
    default: return 0;
    }
}
