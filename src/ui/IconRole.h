#pragma once

// The theme colour an icon is painted in, looked up when it is painted, so an icon follows a
// theme change without being set again.
enum class IconRole {
    Text,          // main text
    SecondaryText, // captions and the quiet tool buttons
    Accent,        // primary actions and marks; the same in both themes
    OnAccent,      // on a filled accent, zone or danger button: white
    Success,       // success text of the theme
    Warning,       // warning text of the theme
    Danger,        // danger text of the theme
};
