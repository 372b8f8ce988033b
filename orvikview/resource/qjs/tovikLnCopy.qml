// Body of the "Copy View" dialog: destination channels and parameter groups of a channel copy.
import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Universal 2.15
import QtQuick.Layouts 1.15

Item {
    id: root
    width: 450
    height: 500
    visible: true
    Universal.foreground: "#CDCDCD"
    Universal.theme: Universal.Dark
    Universal.accent: Universal.Amber

    property string m_title: "CH TITLE"
    property var m_moduleList: ["Gain", "Mute", "Polarity", "Delay", "Compress", "Limit", "EQ", "HLPF"]
    property bool m_isinDir: false
    property int m_buttonCount: 8
    property color m_BackgroundColor: "#000000"
    property font m_labelFont: Qt.font({ family: "Microsoft YaHei", pixelSize: 14 })

    signal sigModuleClicked(int id, bool flag)
    signal sigChannelClicked(int id, bool flag)
    signal sigCopy()

    Rectangle {
        anchors.fill: parent
        z: -1
        color: root.m_BackgroundColor
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        Label {
            text: qsTr(root.m_title)
            color: "#E0E0E0"
            horizontalAlignment: Text.AlignHCenter
            font: root.m_labelFont
            Layout.fillWidth: true
            Layout.preferredHeight: 30
        }

        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                radius: 4
                color: root.m_BackgroundColor
                border.color: "#e3c800"
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 6 // keeps the heading off the border

                    Label {
                        text: "Destination channel"
                        color: "#E0E0E0"
                        font: root.m_labelFont
                    }
                    Repeater {
                        model: root.m_buttonCount
                        Switch {
                            text: root.m_isinDir ? String.fromCharCode(65 + index) : "OUT" + (index + 1)
                            onClicked: root.sigChannelClicked(index, checked)
                        }
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                }
            }

            Rectangle {
                radius: 4
                color: root.m_BackgroundColor
                border.color: "#e3c800"
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 6 // keeps the heading off the border

                    Label {
                        text: "parameters"
                        color: "#E0E0E0"
                        font: root.m_labelFont
                    }
                    Repeater {
                        model: root.m_moduleList
                        Switch {
                            text: modelData
                            onClicked: root.sigModuleClicked(index, checked)
                        }
                    }
                    Item {
                        Layout.fillHeight: true
                    }
                }
            }
        }

        RoundButton {
            text: qsTr("Copy")
            radius: 4
            Layout.preferredHeight: 50
            Layout.minimumWidth: 80
            Layout.alignment: Qt.AlignHCenter
            onClicked: {
                console.log("copy")
                root.sigCopy()
            }
        }
    }
}
