import QtQuick 2.15

// The backgrounds the assessment page offers; the first four carry a colour hint too.
ListModel {
    ListElement { name: "Default"; fileName: "foc02.414.webp"; colorCode: "grey" }
    ListElement { name: "Grass"; fileName: "grass.webp"; colorCode: "red" }
    ListElement { name: "Boat"; fileName: "boat.webp"; colorCode: "blue" }
    ListElement { name: "Plant"; fileName: "plant.webp"; colorCode: "green" }
    ListElement { name: "Cat"; fileName: "cat.webp" }
    ListElement { name: "River"; fileName: "river.webp" }
    ListElement { name: "Bridge"; fileName: "bridge.webp" }
    ListElement { name: "Plasma"; fileName: "plasma.webp" }
    ListElement { name: "Cloth"; fileName: "cloth.webp" }
    ListElement { name: "Lake"; fileName: "lake.webp" }
    ListElement { name: "Blue"; fileName: "blue.webp" }
    ListElement { name: "Cat2"; fileName: "cat2.webp" }
    ListElement { name: "Island"; fileName: "island.webp" }
    ListElement { name: "Book"; fileName: "book.webp" }
    ListElement { name: "Park"; fileName: "park.webp" }
    ListElement { name: "Leaves"; fileName: "leaves.webp" }
    ListElement { name: "Stones"; fileName: "stones.webp" }
    ListElement { name: "Stone"; fileName: "stone.webp" }
    ListElement { name: "Blur"; fileName: "blur.webp" }
    ListElement { name: "Bridge"; fileName: "bridge2.webp" }
    ListElement { name: "LilyPond"; fileName: "lilypond.webp" }
}
