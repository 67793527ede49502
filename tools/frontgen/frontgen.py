#!/usr/bin/env python3
"""Generates the front-end scenes: content/scenes/MainMenu.json, Selection.json, Garage.json.

    python3 tools/frontgen/frontgen.py              # writes into content/
    python3 tools/frontgen/frontgen.py --out DIR    # writes DIR/scenes/*.json

Python 3, standard library only. Reuses the scene helpers of tools/citygen; the garage's
vehicles are drawn from the committed vehicle templates (their meshes only). Deterministic:
the content tests regenerate the scenes and compare.
"""

import argparse
import copy
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "citygen"))

from scene import comp, node, part, vec, write_document  # noqa: E402
import vehicles as V  # noqa: E402
from prompt import portrait_prompt  # noqa: E402
from hud import (AMBER, BUTTON, DIM, PANEL, WHITE, button, icon, image, label, rect,  # noqa: E402
                 stretch, text, w)

CONTENT = os.path.normpath(os.path.join(HERE, "..", "..", "content"))

SKY = (0.36, 0.5, 0.72, 0.0)
GREEN = (0.26, 0.72, 0.38, 1.0)
SOFT_TEXT = (0.82, 0.86, 0.92, 1.0)
LOCKED = (0.05, 0.06, 0.09, 0.86)

# Vehicle prices, one table for every mode: the garage's order is its price order, and a
# win pays about 700 coins, so the second vehicle is two or three wins away.
PRICES = [0, 1500, 3000, 5000, 8000, 12000, 18000, 25000]
# Specification bars (0 to 1) of vehicle i: faster vehicles cost more.
SPEED = [0.45, 0.52, 0.6, 0.66, 0.74, 0.8, 0.88, 0.96]
BRAKE = [0.5, 0.55, 0.58, 0.64, 0.7, 0.76, 0.82, 0.9]
HANDLING = [0.62, 0.58, 0.66, 0.6, 0.72, 0.7, 0.8, 0.86]
ACCEL = [0.4, 0.48, 0.56, 0.62, 0.7, 0.78, 0.86, 0.94]
VEHICLES = len(PRICES)


# ------------------------------------------------------------------ shared pieces

def op(obj, script, name, arg=None):
    return (obj, script, name) if arg is None else (obj, script, name, arg)


def pill(name, caption, r, ops, bg=BUTTON, size=48, sprite=None, id=None, active=None):
    """A rounded button with a caption and an optional icon to its left."""
    kids = []
    width = r["fields"]["size"][0]
    if sprite:
        kids.append(icon(sprite, 64, pos=(-width / 2 + 56, 0)))
        kids.append(label("Label", caption, size, rect(pos=(30, 0), size=(width - 110, 90))))
    else:
        kids.append(label("Label", caption, size, stretch()))
    return w(name, r, [image("button", bg), button(ops)], kids, id=id, active=active)


def round_icon(name, sprite, r, ops, bg=BUTTON, id=None, active=None, caption=None):
    size = r["fields"]["size"]
    kids = [icon(sprite, int(min(size) * 0.56), pos=(0, 12 if caption else 0))]
    if caption:
        kids.append(label("Caption", caption, 28, rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 8),
                                                       size=(size[0], 34))))
    return w(name, r, [image("button", bg), button(ops)], kids, id=id, active=active)


# The rectangle advertisement shown while a panel is open takes 600 x 500 at the top left of
# the 1920 x 1080 layout (the layout only grows on other screen shapes); a panel opened with
# it sits right of centre just far enough that its left edge clears it.
AD_RECT_RIGHT = 600
AD_GAP = 24


def ad_clear_x(width):
    return max(0, AD_RECT_RIGHT + AD_GAP + width // 2 - 960)


def modal(name, id, title, body, size=(1000, 620), active=False, comps=None, ad_rect=False):
    x = ad_clear_x(size[0]) if ad_rect else 0
    return w(name, stretch(), [image(None, DIM)] + (comps or []), [
        w("Window", rect(pos=(x, 0), size=size), [image("panel", PANEL)], [
            label("Title", title, 72, rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -34),
                                           size=(size[0] - 60, 96)), rgba=AMBER),
        ] + body),
    ], id=id, active=active)


def sounds(music_id="music", click_id="click"):
    return [
        node("Music", id=music_id, comps=[comp("AudioSource", {
            "clip": "music_menu", "loop": True, "playOnAwake": True, "volume": 0.5})]),
        node("ClickSound", id=click_id, comps=[comp("AudioSource", {
            "playOnAwake": False, "volume": 0.9})]),
    ]


def skyline(z=60.0):
    """A backdrop of towers in the city's palette behind the menus."""
    palette = [(0.82, 0.72, 0.55), (0.62, 0.27, 0.2), (0.36, 0.45, 0.6), (0.6, 0.6, 0.62),
               (0.3, 0.58, 0.6)]
    towers = []
    k = 0
    for row, depth in enumerate((z, z + 55, z + 110)):
        for i in range(13):
            x = -156 + i * 26 + (13 if row == 1 else 0)
            hgt = 30 + ((i * 37 + row * 53) % 90) + row * 20
            # A wider tower every few places, so the line is not a comb.
            width = 16 + 4 * ((i + row) % 3)
            towers.append(part("Tower%d" % k, "box", palette[(i + row) % len(palette)],
                               (x, hgt / 2, depth), (width, hgt, width), bands=2.8))
            k += 1
    ground = part("Ground", "plane", (0.17, 0.18, 0.2), (0, 0, 0), (800, 1, 800))
    return [ground, node("Skyline", children=towers)]


def camera(pos, rot, fov=55):
    return node("Camera", pos=pos, rot=rot, comps=[comp("Camera", {
        "fieldOfView": fov, "near": 0.3, "far": 1500})])


def starter():
    return node("AdService", comps=[comp("AdServiceStarter")])


def visual(template_name, name, active):
    """A display copy of a vehicle template: its meshes, none of its physics or scripts."""
    with open(os.path.join(CONTENT, "templates", template_name + ".json"), encoding="utf-8") as f:
        root = json.load(f)

    def strip(n):
        out = {"name": n.get("name", "Part")}
        for key in ("position", "rotation", "scale"):
            if key in n:
                out[key] = n[key]
        comps = [c for c in n.get("components", []) if c["type"] == "MeshRenderer"]
        if comps:
            out["components"] = comps
        kids = [strip(c) for c in n.get("children", [])
                if c.get("name") != "Indicator" and c.get("active", True)]
        if kids:
            out["children"] = kids
        return out

    body = strip(root)
    body["name"] = name
    if not active:
        body["active"] = False
    return body


def showcase(template_name, name, pos, rot, scale=1.0):
    """A promotional model standing in front of the menu's skyline, turning slowly."""
    v = visual(template_name, "Model", True)
    return node(name, pos=pos, rot=rot, scale=(scale, scale, scale), active=False,
                comps=[comp("autorotate")], children=[v])


# ------------------------------------------------------------------ main menu

MENU = "menu"


def menu_ops(name, arg=None):
    return op(MENU, "MainMenu", name, arg)


def settings_ops(name):
    return op("settings", "Setting", name)


def settings_panel():
    switch = lambda nm, sprite, caption, fn, bg, x, id: w(
        nm, rect(pos=(x, 70), size=(300, 150)), [image("button", bg), button([settings_ops(fn)])],
        [icon(sprite, 84, pos=(0, 18)), label("Label", caption, 32,
                                               rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 8),
                                                    size=(300, 40)))], id=id)
    body = [
        label("Hint", "Sound, music and graphics", 40, rect(pos=(0, 180), size=(900, 60)),
              rgba=SOFT_TEXT),
        # Every switch names the state it shows, as the music's does: the sound button seen
        # with "As" at 0 (a fresh game, sound on) says SOUND ON; pressed, it shows SOUND OFF.
        switch("SoundOn", "sound_on", "SOUND ON", "SoundOnFunc", BUTTON, -340, "soundOnBtn"),
        switch("SoundOff", "sound_off", "SOUND OFF", "SoundOffFunc", (0.35, 0.18, 0.18, 0.95),
               -340, "soundOffBtn"),
        switch("MusicOn", "music", "MUSIC ON", "MusicOnFunc", BUTTON, 0, "musicOnBtn"),
        switch("MusicOff", "music", "MUSIC OFF", "MusicOffFunc", (0.35, 0.18, 0.18, 0.95), 0,
               "musicOffBtn"),
        # Low graphics, for slow phones: no shadows and the world at half resolution.
        switch("GraphicsHigh", "star", "GRAPHICS HIGH", "GraphicsLowFunc", BUTTON, 340,
               "graphicsHighBtn"),
        switch("GraphicsLow", "settings", "GRAPHICS LOW", "GraphicsHighFunc",
               (0.35, 0.18, 0.18, 0.95), 340, "graphicsLowBtn"),
        label("Social", "Follow us: 500 coins for each first visit", 34,
              rect(pos=(0, -60), size=(900, 50)), rgba=SOFT_TEXT),
        pill("YouTube", "YouTube", rect(pos=(-290, -140), size=(260, 100)),
             [settings_ops("Youtube")], bg=(0.78, 0.13, 0.13, 1), size=40),
        pill("Facebook", "Facebook", rect(pos=(0, -140), size=(260, 100)),
             [settings_ops("FB")], bg=(0.23, 0.35, 0.6, 1), size=40),
        pill("Instagram", "Instagram", rect(pos=(290, -140), size=(260, 100)),
             [settings_ops("Insta")], bg=(0.68, 0.24, 0.52, 1), size=40),
        pill("Ok", "OK", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 36), size=(300, 120)),
             [settings_ops("ok")], bg=AMBER, size=56),
    ]
    return modal("SettingPanel", "settings", "SETTINGS", body, size=(1100, 720), ad_rect=True,
                 comps=[comp("Setting", {"soundOffBtn": "soundOffBtn", "soundOnBtn": "soundOnBtn",
                                         "musicOnBtn": "musicOnBtn", "musicOffBtn": "musicOffBtn",
                                         "Music": "music", "graphicsHighBtn": "graphicsHighBtn",
                                         "graphicsLowBtn": "graphicsLowBtn"})])


def exit_panel():
    body = [
        label("Question", "Leave Skyline Pursuit?", 48, rect(pos=(0, 40), size=(900, 80))),
        pill("Yes", "YES", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(-200, 50), size=(320, 130)),
             [menu_ops("Yes")], bg=(0.6, 0.2, 0.18, 1), size=56),
        pill("NotNow", "NOT NOW", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(200, 50),
                                       size=(320, 130)),
             [menu_ops("Notnow")], bg=AMBER, size=52),
    ]
    return modal("ExitPanel", "exitpanel", "EXIT", body, size=(1000, 520), ad_rect=True)


def promo_buttons():
    """Four cross-promotion tiles along the bottom right, one per other game."""
    names = ["Rooftops", "Harbour", "Rally", "Rescue"]
    sprites = ["flying_car", "car", "flag", "helicopter"]
    tints = [(0.2, 0.45, 0.7, 1), (0.15, 0.5, 0.5, 1), (0.65, 0.3, 0.15, 1), (0.5, 0.25, 0.55, 1)]
    tiles = [label("Caption", "MORE FROM US", 32, rect(anchor=(0, 1), pivot=(0, 0), pos=(0, 8),
                                                         size=(600, 44)), align="middleLeft",
                   rgba=SOFT_TEXT)]
    for i in range(4):
        tiles.append(round_icon("Promo%d" % (i + 1), sprites[i],
                                rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(i * 150, 0),
                                     size=(130, 130)),
                                [op("promoLinks", "adsLink", "Link%d" % (i + 1))], bg=tints[i],
                                caption=names[i]))
    return w("CrossPromotion", rect(anchor=(1, 0), pivot=(1, 0), pos=(-40, 40), size=(580, 130)),
             [comp("adsLink")], tiles, id="promoLinks")


def main_menu():
    side = lambda nm, sprite, caption, fn, y: pill(
        nm, caption, rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(60, y), size=(420, 110)),
        [menu_ops(fn)], sprite=sprite, size=42)
    canvas = w("Menu", stretch(), [comp("Canvas")], [
        label("Title", "SKYLINE PURSUIT", 130, rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -120),
                                                    size=(1500, 170))),
        label("Subtitle", "Chase them down on the road, in the air and over the rooftops", 40,
              rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -290), size=(1500, 60)),
              rgba=(0.95, 0.9, 0.75, 1), bold=False),
        w("PlayButton", rect(pos=(0, -20), size=(520, 190)),
          [image("button", AMBER), button([menu_ops("Play_Button")], key="Enter")],
          [icon("play", 110, pos=(-150, 0)),
           label("PlayLabel", "PLAY", 96, rect(pos=(50, 0), size=(320, 150)))]),
        side("RateUs", "star", "RATE US", "Rate_Us", 150),
        side("MoreGames", "car", "MORE GAMES", "More_Game", 20),
        side("Privacy", "check", "PRIVACY", "Privacy_Policy", -110),
        round_icon("SettingsButton", "settings", rect(anchor=(1, 1), pivot=(1, 1), pos=(-40, -40),
                                                     size=(140, 140)), [menu_ops("Setting")]),
        round_icon("ExitButton", "close", rect(anchor=(0, 0), pivot=(0, 0), pos=(40, 40),
                                              size=(140, 140)), [menu_ops("Exit")],
                   bg=(0.45, 0.16, 0.15, 0.95)),
        promo_buttons(),
        settings_panel(),
        exit_panel(),
    ])
    splash = w("Splash", stretch(), [comp("Canvas", {"sortOrder": 10}),
                                     image(None, (0.05, 0.07, 0.12, 1))], [
        icon("helicopter", 260, pos=(0, 170)),
        label("Name", "SKYLINE PURSUIT", 140, rect(pos=(0, -40), size=(1600, 180)), rgba=AMBER),
        label("Tag", "road  -  air  -  rooftops", 46, rect(pos=(0, -170), size=(1200, 70)),
              rgba=SOFT_TEXT, bold=False),
    ], id="splash", active=False)
    promos = [
        showcase("FlyingCar3", "PromoFlyingCar", (14, 11, -34), (0, 30, 0), scale=1.8),
        showcase("Heli2", "PromoHelicopter", (14, 11, -34), (0, 40, 0), scale=1.5),
        showcase("Car6", "PromoPoliceCar", (14, 10.5, -34), (0, 20, 0), scale=1.9),
    ]
    control = node("MainMenu", id=MENU, comps=[comp("MainMenu", {
        "exitpanel": "exitpanel", "settingPanel": "settings", "splash": "splash",
        "promo": ["PromoFlyingCar", "PromoHelicopter", "PromoPoliceCar"],
        "clicksoundsource": "click", "clicksoundclip": "click", "Music": "music"})])
    roots = [starter(), camera((0, 14, -60), (-4, 0, 0))] + skyline() + promos + sounds() + \
        [canvas, splash, control, portrait_prompt()]
    return roots


# ------------------------------------------------------------------ selection

SEL = "selection"


def sel_ops(name, arg=None):
    return op(SEL, "LevelSelection", name, arg)


def back_button(ops):
    return round_icon("BackButton", "home", rect(anchor=(0, 0), pivot=(0, 0), pos=(40, 40),
                                                size=(140, 140)), ops)


def mode_card(name, mode, sprite, title, blurb, x, locked=False):
    kids = [icon(sprite, 200, pos=(0, 90)),
            label("Name", title, 56, rect(pos=(0, -60), size=(440, 80))),
            label("Blurb", blurb, 30, rect(pos=(0, -130), size=(420, 80)), rgba=SOFT_TEXT,
                  bold=False)]
    comps = [image("button", BUTTON), button([sel_ops("ModeSelection", mode)])]
    if locked:
        comps[1]["fields"]["interactable"] = False
        kids.append(w("Lock", stretch(), [image("button", LOCKED, raycast=False)], [
            icon("lock", 150, pos=(0, 40)),
            label("Need", "Win 5 road and air levels\nor watch 3 videos", 30,
                  rect(pos=(0, -190), size=(440, 100))),
        ], id="helimodelock"))
    return w(name, rect(pos=(x, 40), size=(480, 520)), comps, kids, id=name)


def mode_panel():
    # The video button is there only while the helicopter mode is locked.
    follow = comp("ShownWhile", {"source": "helimodelock", "shown": ["heliVideo"]})
    return w("ModePanel", stretch(), [follow], [
        label("Header", "CHOOSE A MODE", 90, rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -110),
                                                  size=(1400, 120))),
        mode_card("Mode1Button", 1, "flying_car", "ROAD AND AIR", "Drive, then take off", -540),
        mode_card("Mode2Button", 2, "helicopter", "HELICOPTER", "Fly, land, fire missiles", 0,
                  locked=True),
        mode_card("Mode3Button", 3, "car", "CHASE", "Ram the thieves' cars", 540),
        w("HeliVideo", rect(pos=(0, -300), size=(480, 110)),
          [image("button", (0.16, 0.45, 0.3, 0.95)), button([sel_ops("RewardedvideoMode")])], [
              icon("video", 70, pos=(-160, 0)),
              label("Caption", "WATCH", 42, rect(pos=(-20, 0), size=(200, 80))),
              label("Count", "0/3", 48, rect(pos=(150, 0), size=(140, 80)), id="videoCount"),
          ], id="heliVideo"),
        pill("ModePlay", "PLAY", rect(anchor=(1, 0), pivot=(1, 0), pos=(-60, 50), size=(380, 150)),
             [sel_ops("Play_BtnMode")], bg=AMBER, size=72, sprite="play", id="startBtnmode",
             active=False),
        back_button([sel_ops("Back_Button")]),
    ], id="modePanel")


def level_button(i):
    """Level i: its number, a highlight (child 1, under the caption and the number, so the
    chosen tile still says LEVEL) and a lock (which opens the lock notice)."""
    col, rowi = i % 4, 0
    x = -480 + col * 320
    return w("Level%d" % (i + 1), rect(pos=(x, 20 + rowi), size=(260, 260)),
             [image("button", BUTTON), button([sel_ops("Level_Selection_btn", i)])], [
                 w("Frame", stretch(), []),
                 w("Highlight", stretch(), [image("button", AMBER, raycast=False)], active=False),
                 label("Caption", "LEVEL", 30, rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -18),
                                                    size=(240, 40)), rgba=SOFT_TEXT),
                 label("Number", str(i + 1), 110, rect(pos=(0, -14), size=(240, 160))),
                 w("Lock", stretch(), [image("button", LOCKED), button([sel_ops("Lock_Button")])],
                   [icon("lock", 120)], id="lock%d" % i),
             ])


def level_panel():
    pages = []
    for p in range(5):
        stars = [w("Page%dDot%d" % (p, d), rect(pos=(-120 + d * 60, -210), size=(36, 36)),
                   [image("star", AMBER if d == p else (0.5, 0.52, 0.58, 0.8), raycast=False)])
                 for d in range(5)]
        pages.append(w("LevelPage%d" % p, stretch(), [],
                       [level_button(p * 4 + k) for k in range(4)] + stars,
                       id="page%d" % p, active=(p == 0)))
    return w("LevelPanel", stretch(), [], [
        label("Header", "CHOOSE A LEVEL", 90, rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -150),
                                                   size=(1400, 120))),
    ] + pages + [
        round_icon("PrevButton", "arrow_left", rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(60, 20),
                                                   size=(150, 150)), [sel_ops("Prev_Button")]),
        round_icon("NextButton", "arrow_right", rect(anchor=(1, 0.5), pivot=(1, 0.5),
                                                    pos=(-60, 20), size=(150, 150)),
                   [sel_ops("Next_Button")]),
        pill("LevelPlay", "PLAY", rect(anchor=(1, 0), pivot=(1, 0), pos=(-60, 50), size=(380, 150)),
             [sel_ops("Play_Btn", "City")], bg=AMBER, size=72, sprite="play", id="Startbtn",
             active=False),
        back_button([sel_ops("Back_ButtonLevel")]),
        modal("LockDialog", "lockdialog", "LOCKED", [
            label("Why", "Win the level before it to open this one.", 44,
                  rect(pos=(0, 30), size=(900, 120))),
            pill("Ok", "OK", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 50), size=(300, 120)),
                 [sel_ops("oK")], bg=AMBER, size=56),
        ], size=(1000, 480)),
    ], id="levelPanel", active=False)


def loading_overlay(continue_ops, bar_comp, bar_id, id="loading", button_id="tapToContinue"):
    # LOADING while the level loads, READY once the tap-to-continue button is up.
    follow = comp("ShownWhile", {"source": button_id, "shown": [id + "Ready"],
                                 "hidden": [id + "Caption"]})
    return w("LoadingOverlay", stretch(), [image(None, (0.04, 0.05, 0.08, 0.97)), follow], [
        icon("flying_car", 220, pos=(0, 200)),
        label("Loading", "LOADING", 90, rect(pos=(0, 40), size=(1200, 120)), rgba=AMBER,
              id=id + "Caption"),
        label("Ready", "READY", 90, rect(pos=(0, 40), size=(1200, 120)), rgba=GREEN,
              id=id + "Ready"),
        w("Bar", rect(pos=(0, -80), size=(1000, 46)), [image("button", (0.2, 0.22, 0.28, 1),
                                                              raycast=False)], [
            w("Fill", stretch(), [bar_comp], id=bar_id),
        ]),
        pill("TapToContinue", "TAP TO CONTINUE", rect(pos=(0, -250), size=(700, 150)),
             continue_ops, bg=AMBER, size=60, id=button_id),
    ], id=id, active=False)


def bar_image():
    f = image("button", GREEN, raycast=False)
    f["fields"].update({"fillAmount": 0, "fillMethod": "horizontal"})
    return f


def selection():
    canvas = w("Selection", stretch(), [comp("Canvas")], [
        mode_panel(),
        level_panel(),
        loading_overlay([sel_ops("TabButton")], bar_image(), "loadingbr"),
    ])
    control = node("LevelSelection", id=SEL, comps=[comp("LevelSelection", {
        "Startbtn": "Startbtn", "Loadingimg": "loading", "lockdialog": "lockdialog",
        "StartToContinueBtn": "tapToContinue", "modePanel": "modePanel",
        "levelPanel": "levelPanel", "startBtnmode": "startBtnmode",
        "helimodebtn": "Mode2Button", "helimodelock": "helimodelock", "loadingbr": "loadingbr",
        "levelsets": ["page%d" % p for p in range(5)],
        "levelsLock": ["lock%d" % i for i in range(20)],
        "clicksorce": "click", "clickclip": "click", "videowatchTxt": "videoCount",
        "Music": "music"})])
    return [starter(), camera((0, 14, -60), (-4, 0, 0))] + skyline() + sounds() + \
        [canvas, control, portrait_prompt()]


# ------------------------------------------------------------------ garage

GAR = "garage"


def gar_ops(name, arg=None):
    return op(GAR, "vehicleselection", name, arg)


def scaled(n, factor):
    n["scale"] = vec(factor, factor, factor)
    return n


def group(name, id, templates):
    return node(name, id=id, active=False,
                children=[visual(t, "Vehicle%d" % i, i == 0) for i, t in enumerate(templates)])


def spec_bar(name, caption, y, id):
    fill = image("button", AMBER, raycast=False)
    fill["fields"].update({"fillAmount": 0.5, "fillMethod": "horizontal"})
    return w(name, rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(40, y), size=(420, 90)), [], [
        label("Caption", caption, 34, rect(anchor=(0, 1), pivot=(0, 1), size=(420, 44)),
              align="middleLeft", rgba=SOFT_TEXT),
        w("Track", rect(anchor=(0, 0), pivot=(0, 0), size=(420, 32)),
          [image("button", (0.16, 0.18, 0.24, 0.95), raycast=False)], [
              w("Fill", stretch(), [fill], id=id)]),
    ])


# The plate under the header: the shown vehicle's name and class, and a row of stars that
# light as the player looks at each vehicle of the ring.
NAMES = [s["name"].upper() for s in V.SPECS]
CLASSES = {"sedan": "SEDAN", "coupe": "COUPE", "suv": "SUV", "muscle": "MUSCLE CAR", "van": "VAN",
           "sports": "SPORTS CAR", "pickup": "PICKUP", "concept": "CONCEPT"}
KINDS = ["FLYING CAR", "HELICOPTER", "CHASE CAR"]


def name_plate():
    dots = [w("Slot%d" % i, rect(pos=(-210 + i * 60, -58), size=(26, 26)),
              [image("star", (0.3, 0.33, 0.4, 0.9), raycast=False)]) for i in range(VEHICLES)]
    pips = [w("Seen%d" % i, rect(pos=(-210 + i * 60, 0), size=(34, 34)),
              [image("star", AMBER, raycast=False)], active=(i == 0)) for i in range(VEHICLES)]
    return w("NamePlate", rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -165), size=(760, 180)),
             [image("panel", PANEL)], dots + [
                 label("VehicleName", NAMES[0], 64, rect(pos=(0, 38), size=(720, 80)), id="vehicleName"),
                 label("VehicleClass", "", 32, rect(pos=(0, -12), size=(720, 44)), rgba=SOFT_TEXT,
                       id="vehicleClass"),
                 w("Seen", rect(pos=(0, -58), size=(520, 40)), [], pips, id="specification")])


def garage_canvas():
    return w("Garage", stretch(), [comp("Canvas")], [
        label("Header", "GARAGE", 90, rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -40),
                                           size=(900, 120))),
        name_plate(),
        w("Coins", rect(anchor=(1, 1), pivot=(1, 1), pos=(-40, -170), size=(360, 100)),
          [image("panel", PANEL)], [
              icon("coin", 70, pos=(-120, 0)),
              label("Total", "0", 56, rect(pos=(40, 0), size=(240, 80)), align="middleRight",
                    id="totalcash")]),
        w("Specs", rect(anchor=(0, 0.5), pivot=(0, 0.5), pos=(40, 0), size=(500, 520)),
          [image("panel", PANEL)], [
              spec_bar("Speed", "SPEED", 180, "speedImg"),
              spec_bar("Brake", "BRAKE", 60, "brakeImg"),
              spec_bar("Handling", "HANDLING", -60, "handlingImg"),
              spec_bar("Acceleration", "ACCELERATION", -180, "accelImg")]),
        round_icon("PrevCar", "arrow_left", rect(pos=(-330, -300), size=(150, 150)),
                   [gar_ops("PreCar")]),
        round_icon("NextCar", "arrow_right", rect(pos=(330, -300), size=(150, 150)),
                   [gar_ops("NextCar")]),
        w("LockSign", rect(pos=(0, 110), size=(140, 140)), [image("lock", WHITE, raycast=False)],
          id="Lockimg", active=False),
        w("PriceTag", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 180), size=(360, 90)),
          [image("panel", PANEL)], [
              icon("coin", 60, pos=(-120, 0)),
              label("Price", "0", 52, rect(pos=(30, 0), size=(240, 80)), id="truckprice")],
          id="truckpriceimg", active=False),
        pill("BuyButton", "BUY", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 40),
                                      size=(360, 130)),
             [gar_ops("BuyBtn")], bg=GREEN, size=64, sprite="coin", id="buybutton", active=False),
        pill("GoButton", "NEXT", rect(anchor=(1, 0), pivot=(1, 0), pos=(-60, 50), size=(380, 150)),
             [gar_ops("Next")], bg=AMBER, size=72, sprite="play", id="plybutton"),
        w("VideoButton", rect(anchor=(1, 1), pivot=(1, 1), pos=(-40, -290), size=(360, 110)),
          [image("button", (0.16, 0.45, 0.3, 0.95)), button([gar_ops("Rewardedvideo")])], [
              icon("video", 70, pos=(-120, 0)),
              label("Caption", "+300", 52, rect(pos=(40, 0), size=(220, 80)))]),
        back_button([gar_ops("Back_Button")]),
        modal("NotEnoughCoins", "enoughcash", "NOT ENOUGH COINS", [
            label("Why", "Win levels or watch a video for 300 coins.", 44,
                  rect(pos=(0, 40), size=(900, 120))),
            w("Watch", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(-200, 50), size=(340, 130)),
              [image("button", (0.16, 0.45, 0.3, 0.95)), button([gar_ops("Rewardedvideo")])], [
                  icon("video", 70, pos=(-110, 0)),
                  label("Caption", "+300", 52, rect(pos=(40, 0), size=(200, 80)))]),
            pill("NotNow", "NOT NOW", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(200, 50),
                                           size=(340, 130)),
                 [gar_ops("Not_Now")], bg=AMBER, size=52),
        ], size=(1100, 520), ad_rect=True),
    ])


def garage_orbit():
    """The garage's turning view: the camera sits on a pivot that trails a slowly spinning
    driver, and a horizontal drag anywhere spins the driver by hand (5 pixels a degree), so
    the camera circles the vehicle; towers stand all round, so every side has a skyline."""
    cam = camera((0, 4.6, -12.5), (14, 0, 0), fov=50)
    driver = node("OrbitDriver", id="orbitDriver")
    pivot = node("CameraPivot", id="cameraPivot", children=[cam])
    rig = node("GarageOrbit", comps=[comp("CameraRotationHandler", {
        "targetObject": "orbitDriver", "cameraParentPivot": "cameraPivot", "cameraSpeed": 12})])
    return [driver, pivot, rig]


def surrounding_skyline(z):
    """The menu's skyline turned to the three other sides of the garage."""
    towers = skyline(z)[1]["children"]
    return [node("Skyline%d" % yaw, rot=(0, yaw, 0), children=copy.deepcopy(towers))
            for yaw in (90, 180, 270)]


def garage():
    turntable = node("Turntable", children=[
        group("AeroCars", "aero_cars", ["Car%d" % i for i in range(VEHICLES)]),
        # The helicopters' tail booms make them half as long again as the cars: shown a
        # little smaller, they stay whole in the view as it turns.
        scaled(group("HeliCars", "heli_cars", ["Heli%d" % i for i in range(VEHICLES)]), 0.72),
        group("ChaseCars", "chase_cars", ["Chase%d" % i for i in range(VEHICLES)]),
    ])
    # A lit turntable: a pale top on a glowing rim, with lamps round its edge.
    floor = node("Platform", children=[
        part("Top", "cylinder", (0.62, 0.64, 0.68), (0, 0.07, 0), (9, 0.1, 9)),
        part("Rim", "cylinder", (0.2, 0.7, 1.0), (0, 0.03, 0), (9.8, 0.06, 9.8),
             emission=(0.2, 0.7, 1.0), strength=1.4),
    ] + [part("Lamp%d" % k, "sphere", (1, 0.95, 0.8),
              (5.1 * math.sin(k * math.pi / 4), 0.14, 5.1 * math.cos(k * math.pi / 4)),
              (0.28, 0.28, 0.28), emission=(1, 0.95, 0.8), strength=3) for k in range(8)])
    dust = node("Dust", pos=(0, 0.2, 0), id="dust", comps=[comp("ParticleEffect", {
        "effect": "dust", "duration": 1.0, "colour": [1, 1, 1, 1]})])
    change = node("ChangeSound", id="change", comps=[comp("AudioSource", {
        "playOnAwake": False, "volume": 0.8})])
    control = node("vehicleselection", id=GAR, comps=[comp("vehicleselection", {
        "aero_cars": "aero_cars", "heli_cars": "heli_cars", "chase_cars": "chase_cars",
        "Lockimg": "Lockimg", "buybutton": "buybutton", "plybutton": "plybutton",
        "truckpriceimg": "truckpriceimg", "enoughcash": "enoughcash",
        "specification": "specification", "truckprice": "truckprice", "totalcash": "totalcash",
        "trucktotalprice": PRICES, "truckchangesource": "change", "truckchangeclip": "checkpoint",
        "clicksource": "click", "clickclip": "click",
        "speedImg": "speedImg", "brakeImg": "brakeImg", "handlingImg": "handlingImg",
        "accelImg": "accelImg", "speedVal": SPEED, "brakeVal": BRAKE, "handlingVal": HANDLING,
        "accelVal": ACCEL, "Music": "music", "dustPart": "dust"}), comp("VehiclePlate", {
        "names": NAMES, "classes": [CLASSES[s["style"]] for s in V.SPECS], "kinds": KINDS,
        "nameText": "vehicleName", "classText": "vehicleClass"})])
    return [starter()] + garage_orbit() + skyline(z=80) + surrounding_skyline(80) + \
        [floor, turntable, dust, change] + sounds() + [garage_canvas(), control, portrait_prompt()]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=CONTENT, help="content folder to write into")
    args = ap.parse_args()
    scenes = os.path.join(args.out, "scenes")
    os.makedirs(scenes, exist_ok=True)
    write_document(os.path.join(scenes, "MainMenu.json"), main_menu(),
                   "Main menu: splash, promotion, music, links, settings and exit panels.")
    write_document(os.path.join(scenes, "Selection.json"), selection(),
                   "Mode panel and level panel with the loading overlay.")
    write_document(os.path.join(scenes, "Garage.json"), garage(),
                   "Vehicle garage: the chosen mode's vehicles in an orbiting view.")


if __name__ == "__main__":
    main()
