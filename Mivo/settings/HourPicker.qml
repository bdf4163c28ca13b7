import QtQuick
import Mivo.Settings

// A whole hour of the day, 0 to 23, by its label in the clock format the page gives (`labels`).
MenuPicker {
    id: root
    property int hour: 0
    property var labels: []
    signal hourPicked(int hour)
    width: 96
    selection: root.hour
    entries: {
        const list = []
        for (let h = 0; h < 24; ++h)
            list.push({ value: h, text: h < root.labels.length ? root.labels[h] : h + ":00" })
        return list
    }
    onPicked: (value) => root.hourPicked(value)
}
