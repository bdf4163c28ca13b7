import QtQuick
import Mivo.Ui
import Mivo.Owner

// The owner build's analytics page: the page frame with "Analytics", how fresh the numbers are, and the period
// picker, over the dashboard's content. While the page exists the statistics client polls.
Page {
    id: root
    required property OwnerAnalytics analytics
    // A period that replaces the stored one (the preview pictures); empty: the stored one.
    property string previewRange: ""
    title: "Analytics"
    subtitle: dashboard.subtitle
    trailing: Segmented {
        id: picker
        objectName: "analyticsRange"
        options: dashboard.rangeOptions
        selection: dashboard.range
        onPicked: (value) => {
            dashboard.pickRange(value)
            // The picker shows the range in force, also when a preview range keeps the stored one hidden.
            picker.selection = Qt.binding(() => dashboard.range)
        }
    }

    AnalyticsPage {
        id: dashboard
        analytics: root.analytics
        previewRange: root.previewRange
    }
    AnalyticsContent {
        width: parent.width
        page: dashboard
    }
}
