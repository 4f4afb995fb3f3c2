import Kestrovane
ThemedButton { kind: "text" }
