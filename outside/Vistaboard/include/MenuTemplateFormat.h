// The menu template file read by IMenuTemplate::LoadFromFile.
//
// A template is a UTF-8 text file in INI form ("[Section]" lines, "Key=Value"
// lines, ";" comments). File names in it are relative to the template file's
// folder and never leave it. Rectangles are "x,y,width,height" in the 4:3
// design space 1024 x 768; 16:9 pages (1024 x 576) take them scaled by 3/4
// and centred across the width. Colours are "AARRGGBB" in hexadecimal.
//
// [Template]
//   Name=Midnight Blue          display name (required)
//   ID={GUID}                   template id (required)
//   Preview0=Preview43.png      preview picture for 4:3, Preview1 for 16:9
//   NoMenu=1                    a template that makes no pages ("No Menu")
//
// [Resource0] .. [Resource5]    the six resources: 0 frame, 1 parent, 2 first,
//                               3 last, 4 previous, 5 next-page button
//   Picture=Frame.png  Mask=Mask.png  HighLight=HighLight.png
//   Layout=15 integers          mask, image and highlight rectangles with
//                               their levels (left, top, width, height, level)
//                               in the picture's pixels
//
// [MainPage], [TitlePage], [ChapterPage]   a missing section: no such pages
//   Enter=1200  Play=6000  Exit=1000       phase lengths in milliseconds
//   Transition=5                           transition id of the enter and
//                                          exit phases (none when missing)
//   HighlightSelected=FFFFD040  HighlightActivated=FFFF7030
//   Background0=Background43.png  Background1=Background169.png
//   BackgroundVideo=Background.mpg  BackgroundVideoRange=start,end (ms)
//   Audio=Music.wav  AudioRange=start,end,repeat  AudioFades=in,out
//   AudioVolume=80                         background music of the page
//   Picture<n>=rect,file                   an editable picture
//   Text<n>=rect,color,height,weight,face|text
//   Frames=4  Frame<n>=rect                the frames of title and chapter
//                                          pages, drawn with Resource0
//   FrameLabels=height,color               a label under every frame
//   Button<n>=action,rect,picture,highlight
//                                          actions: 1 title menu, 2 play,
//                                          3 parent menu, 4 first, 5 last,
//                                          6 previous, 7 next page
//
// Elements stack in the order they are listed: background, pictures, texts,
// frames with their labels, buttons; <n> counts from 1 without gaps.
#pragma once

inline constexpr int MENU_DESIGN_WIDTH = 1024;
inline constexpr int MENU_DESIGN_HEIGHT_4X3 = 768;
inline constexpr int MENU_DESIGN_HEIGHT_16X9 = 576;
inline constexpr int MENU_RESOURCE_KINDS = 6;
inline constexpr int MENU_LAYOUT_VALUES = 15;

// Button actions.
inline constexpr int MENU_ACTION_TITLE_MENU = 1;
inline constexpr int MENU_ACTION_PLAY = 2;
inline constexpr int MENU_ACTION_PARENT = 3;
inline constexpr int MENU_ACTION_FIRST = 4;
inline constexpr int MENU_ACTION_LAST = 5;
inline constexpr int MENU_ACTION_PREVIOUS = 6;
inline constexpr int MENU_ACTION_NEXT = 7;
