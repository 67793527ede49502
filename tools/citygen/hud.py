"""The in-level HUD (canvas `RoadCanvas` with `Uicontrol`) and the minimap canvas.

Reference layout 1920 x 1080, two thumbs: the left steers (steering buttons or wheel; the
flying joystick or arrows), the right drives (accelerate, brake, handbrake) and converts.
Top left: pause and the coin balance; top centre: the clock and the goal counter; top right
stays free for the banner; the minimap sits bottom left above the steering controls.
"""

from scene import binding, comp, node, vec

UI = "RoadCanvas"          # the HUD's object, which carries Uicontrol
GC = "gc"                  # the GameControl object's id

PANEL = (0.07, 0.09, 0.13, 0.86)
DIM = (0.0, 0.0, 0.0, 0.55)
BUTTON = (0.17, 0.2, 0.27, 0.92)
TOUCH = (0.1, 0.12, 0.16, 0.6)
AMBER = (1.0, 0.68, 0.12, 1.0)
WHITE = (1.0, 1.0, 1.0, 1.0)
SOFT = (1.0, 1.0, 1.0, 0.85)
RED = (0.95, 0.3, 0.25, 1.0)


def rect(anchor=(0.5, 0.5), pivot=None, pos=(0, 0), size=(100, 100), amin=None, amax=None):
    f = {"anchorMin": vec(*(amin or anchor)), "anchorMax": vec(*(amax or anchor)),
         "pivot": vec(*(pivot or anchor)), "position": vec(*pos), "size": vec(*size)}
    return comp("RectTransform", f)


def stretch():
    return rect(amin=(0, 0), amax=(1, 1), pivot=(0.5, 0.5), size=(0, 0))


def image(sprite=None, rgba=WHITE, raycast=True, enabled=None, fill=None):
    f = {"colour": vec(*rgba)}
    if sprite:
        f["sprite"] = sprite
    if not raycast:
        f["raycastTarget"] = False
    return comp("Image", f, enabled=enabled)


def text(s, size=40, align="middleCenter", rgba=WHITE, bold=True, outline=True, fit=False):
    f = {"text": s, "fontSize": size, "alignment": align, "colour": vec(*rgba), "bold": bold}
    if fit:
        f["fit"] = True
    if outline:
        f["outline"] = True
        f["outlineColour"] = [0.02, 0.03, 0.05, 1]
    return comp("Text", f)


def button(ops, key=None):
    f = {"onClick": [binding(*o) for o in ops]}
    if key:
        f["key"] = key
    return comp("Button", f)


def press(down, up, key=None):
    f = {"down": [binding(*o) for o in down], "up": [binding(*o) for o in up]}
    if key:
        f["key"] = key
    return comp("PressRelease", f)


def w(name, r, comps=(), children=None, active=None, id=None):
    return node(name, comps=[r] + list(comps), children=children, active=active, id=id)


def icon(sprite, size, rgba=WHITE, pos=(0, 0), anchor=(0.5, 0.5)):
    return w("Icon", rect(anchor=anchor, pos=pos, size=(size, size)), [image(sprite, rgba, raycast=False)])


def label(name, s, size, r, rgba=WHITE, align="middleCenter", id=None, bold=True):
    # Dark lettering (on the amber buttons) reads best bare: a dark outline only smears it.
    dark = 0.2126 * rgba[0] + 0.7152 * rgba[1] + 0.0722 * rgba[2] < 0.3
    return w(name, r, [text(s, size, align, rgba, bold, outline=not dark)], id=id)


def icon_button(name, sprite, r, ops, bg=BUTTON, fg=WHITE, icon_size=None, caption=None, key=None,
                id=None, active=None):
    """A rounded button with an icon (and an optional caption under it)."""
    size = r["fields"]["size"]
    s = icon_size or int(min(size) * 0.55)
    kids = [icon(sprite, s, fg, pos=(0, 14 if caption else 0))]
    if caption:
        kids.append(label("Caption", caption, 30, rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 10),
                                                          size=(size[0], 36))))
    return w(name, r, [image("button", bg), button(ops, key)], kids, id=id, active=active)


def text_button(name, caption, r, ops, bg=BUTTON, size=44, key=None):
    return w(name, r, [image("button", bg), button(ops, key)],
             [label("Label", caption, size, stretch())])


# ------------------------------------------------------------------ the play HUD


def counter(name, id, sprite, count_id, goal_id, active=False, extra=()):
    """Goal counter under the clock: icon, collected / goal (and what goes with it)."""
    return w(name, rect(anchor=(0.5, 1), pos=(0, -140), size=(320, 88)), [image("panel", PANEL)], [
        icon(sprite, 64, pos=(-110, 0)),
        label("Count", "0", 56, rect(pos=(-8, 0), size=(110, 70)), id=count_id, rgba=AMBER),
        label("Slash", "/", 48, rect(pos=(52, 0), size=(30, 70))),
        label("Goal", "0", 56, rect(pos=(108, 0), size=(90, 70)), id=goal_id),
    ] + list(extra), active=active, id=id)


def checkpoint_pointer():
    """Right of the checkpoint counter, and shown with it (only where there are checkpoints):
    an arrow to the nearest checkpoint left, and its distance."""
    return w("CheckpointPointer", rect(anchor=(0.5, 1), pos=(290, 0), size=(220, 88)),
             [image("panel", PANEL, raycast=False),
              comp("CheckpointPointer", {"arrow": "pointerArrow", "distanceText": "pointerDistance"})], [
        w("Arrow", rect(pos=(-66, 0), size=(68, 68)), [image("arrow_up", AMBER, raycast=False)],
          id="pointerArrow"),
        label("Distance", "", 40, rect(pos=(36, 0), size=(140, 70)), id="pointerDistance"),
    ])


def top_bar():
    ui = lambda op: (UI, "Uicontrol", op)
    return w("TopBar", stretch(), children=[
        icon_button("PauseButton", "pause", rect(anchor=(0, 1), pivot=(0, 1), pos=(40, -40), size=(140, 140)),
                    [ui("Pause_Button")], key="Escape"),
        w("CoinBalance", rect(anchor=(0, 1), pivot=(0, 1), pos=(200, -52), size=(260, 116)),
          [image("panel", PANEL)], [
              icon("coin", 72, pos=(-80, 0)),
              label("Balance", "0", 52, rect(pos=(40, 0), size=(170, 80)), id="gamescore", align="middleLeft"),
          ]),
        # The coins taken in this level, counted as they are taken.
        w("LevelCoins", rect(anchor=(0, 1), pivot=(0, 1), pos=(200, -180), size=(260, 80)),
          [image("panel", PANEL)], [
              icon("coin", 52, pos=(-86, 0)),
              label("Count", "+0", 44, rect(pos=(40, 0), size=(170, 64)), id="levelcoins", align="middleLeft",
                    rgba=AMBER),
          ]),
        w("ClockPanel", rect(anchor=(0.5, 1), pos=(0, -36), size=(320, 100)),
          [image("panel", PANEL), comp("TimeManager", {"timetext": "clockText"})], id="clockPanel", children=[
              icon("clock", 64, pos=(-110, 0)),
              label("Clock", "05:48", 62, rect(pos=(30, 0), size=(220, 80)), id="clockText"),
          ]),
        counter("aeroIcon", "aeroIcon", "checkpoint", "checkpointCount", "checkpointGoal",
                extra=[checkpoint_pointer()]),
        counter("carDestroyIcon", "carDestroyIcon", "helicopter", "destroyCount", "destroyGoal"),
        counter("chase_carDestroyIcon", "chaseIcon", "car", "chaseCount", "chaseGoal"),
        w("txtcheckpoint", rect(anchor=(0.5, 0.72), size=(900, 120)), [text("CHECKPOINT!", 96, rgba=AMBER)],
          active=False, id="txtcheckpoint"),
    ])


def pedal_label(caption):
    return label("Caption", caption, 34, rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 12), size=(190, 40)))


def road_controls():
    cc = lambda op: ("roadControl", "CarControls", op)
    bottom_left = dict(anchor=(0, 0), pivot=(0, 0))
    bottom_right = dict(anchor=(1, 0), pivot=(1, 0))
    steer = w("SteerButtons", stretch(), id="steerButtons", children=[
        w("Left", rect(pos=(60, 60), size=(210, 210), **bottom_left),
          [image("button", TOUCH), press([cc("LeftDown")], [cc("LeftUp")])], [icon("arrow_left", 120)]),
        w("Right", rect(pos=(300, 60), size=(210, 210), **bottom_left),
          [image("button", TOUCH), press([cc("RightDown")], [cc("RightUp")])], [icon("arrow_right", 120)]),
    ])
    wheel = w("SteeringWheel", rect(anchor=(0, 0), pivot=(0.5, 0.5), pos=(270, 260), size=(380, 380)),
              [image("steering_wheel", SOFT), comp("SteeringWheel")], id="steeringWheel", active=False)
    return w("RoadControl", stretch(), [comp("CarControls", {"steerButtons": "steerButtons",
                                                             "wheel": "steeringWheel"})], [
        steer,
        wheel,
        # Pedals: the tall one accelerates, the wide one brakes; each says so under its glyph.
        w("Accelerate", rect(pos=(-60, 60), size=(210, 320), **bottom_right),
          [image("button", TOUCH), press([cc("AccelerateDown")], [cc("AccelerateUp")])],
          [icon("accelerate", 170, (0.72, 1.0, 0.72, 1), pos=(0, 30)), pedal_label("GAS")]),
        w("Brake", rect(pos=(-300, 60), size=(200, 200), **bottom_right),
          [image("button", TOUCH), press([cc("BrakeDown")], [cc("BrakeUp")])],
          [icon("brake", 120, (1.0, 0.7, 0.66, 1), pos=(0, 22)), pedal_label("BRAKE")]),
        w("Handbrake", rect(pos=(-300, 290), size=(200, 130), **bottom_right),
          [image("button", TOUCH), press([cc("HandbrakeDown")], [cc("HandbrakeUp")], key="Space")],
          [label("Label", "DRIFT", 40, stretch())]),
        # The conversion button: its own image shows the mode's icon, set by GameControl.
        w("FlyingButtonFrame", rect(pos=(-60, 420), size=(210, 210), **bottom_right), [image("circle", AMBER)], [
            w("FlyingButton", rect(size=(150, 150)), [image("flying_car", (0.1, 0.08, 0.02, 1)),
                                                      button([(GC, "GameControl", "FlyingButton")], key="F")],
              id="flyingbtn"),
        ], id="flyingbtnFrame"),
    ], id="roadControl", active=False)


def speedometer():
    """Bottom centre, between the thumbs: the player's speed on the road and in the air."""
    return w("Speedometer", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 40), size=(280, 116)),
             [image("panel", PANEL, raycast=False), comp("Speedometer", {"speedText": "speedText"})], [
        label("Speed", "0", 72, rect(pos=(-42, 2), size=(170, 90)), id="speedText", align="middleRight"),
        label("Unit", "km/h", 32, rect(pos=(98, -14), size=(100, 44)), align="middleLeft",
              rgba=(0.8, 0.84, 0.9, 1)),
    ], id="speedometer")


def target_indicators():
    """The targets' marks over the world: drawn over the controls, under the panels, and
    never taking a touch (the script makes them)."""
    return w("TargetIndicators", stretch(), [comp("TargetIndicators")], id="targetIndicators")


def coin_popups():
    return w("CoinPopups", stretch(), [comp("CoinPopups")], id="coinPopups")


def landed_hint():
    """Over the helicopter's controls while it sits on something and the stick does nothing."""
    return w("LandedHint", stretch(), [comp("LandedHint", {"hint": "landedHintPlate", "pulsed": "upDwonHandle",
                                                   "briefing": "objectivePanel"})], [
        w("Plate", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 190), size=(1000, 92)),
          [image("panel", PANEL, raycast=False)], [
              label("Text", "Landed: raise the ENGINE to take off", 46, stretch(), rgba=AMBER)],
          id="landedHintPlate", active=False),
    ])


def heli_controls():
    """The helicopter's controls: the stick (steer and fly forward), the engine slider
    `UpDwon`, the fire button; the reset and helicopter-to-car buttons stay shown while the
    helicopter sits landed at a zone (the stick group is its hidden `HeliControl`)."""
    gc = lambda op: (GC, "GameControl", op)
    ui = lambda op: (UI, "Uicontrol", op)
    slider_rect = rect(anchor=(1, 0), pivot=(1, 0), pos=(-330, 90), size=(130, 560))
    engine = w("UpDwon", slider_rect, [
        image("button", TOUCH),
        comp("Slider", {"value": 0, "minValue": 0, "maxValue": 1200, "direction": "bottomToTop",
                        "fillRect": "upDwonFill", "handleRect": "upDwonHandle"}),
    ], [
        w("Fill", rect(amin=(0, 0), amax=(1, 0), pivot=(0.5, 0), size=(-36, 0)),
          [image("button", (1.0, 0.68, 0.12, 0.55), raycast=False)], id="upDwonFill"),
        w("Handle", rect(anchor=(0.5, 0), pivot=(0.5, 0.5), size=(150, 70)),
          [image("button", AMBER, raycast=False)], [label("Label", "ENGINE", 26, stretch(), rgba=(0.1, 0.08, 0.02, 1))],
          id="upDwonHandle"),
        label("Top", "UP", 30, rect(anchor=(0.5, 1), pivot=(0.5, 0), pos=(0, 8), size=(130, 40))),
    ], id="upDwon")
    stick = w("HeliStick", stretch(), children=[
        w("HeliJoyBase", rect(anchor=(0, 0), pivot=(0.5, 0.5), pos=(270, 260), size=(360, 360)),
          [image("joystick_base", SOFT), comp("Joystick", {"horizontalAxis": "Horizontal", "verticalAxis": "Vertical",
                                                            "radius": 140, "deadZone": 0.05,
                                                            "handle": "heliJoyKnob"})],
          [w("HeliJoyKnob", rect(size=(160, 160)), [image("joystick_knob", WHITE)], id="heliJoyKnob")]),
        engine,
        w("FireButton", rect(anchor=(1, 0), pivot=(1, 0), pos=(-60, 60), size=(230, 230)),
          [image("circle", (0.85, 0.18, 0.12, 0.9)), button([gc("ShootingBtn")], key="Space")],
          [icon("fire", 150)]),
    ], id="heliStick")
    return w("flyingcontrolheli", stretch(), children=[
        stick,
        w("HeliRoadButtonFrame", rect(anchor=(1, 0), pivot=(1, 0), pos=(-60, 320), size=(170, 170)),
          [image("circle", AMBER)], [
              w("HeliRoadButton", rect(size=(110, 110)), [image("car", (0.1, 0.08, 0.02, 1)),
                                                          button([gc("RoadButton")], key="F")])]),
        icon_button("HeliResetButton", "arrow_up", rect(anchor=(1, 0), pivot=(1, 0), pos=(-60, 520), size=(170, 170)),
                    [ui("PositionRestHeli")], caption="LIFT", key="T"),
        landed_hint(),
    ], id="flyingcontrolheli", active=False)


def objective_panel():
    """The helicopter briefing: the goal typed out, and the OK button that comes on after
    4 s, confirms (Objective_okBtn) and closes the panel."""
    gc = (GC, "GameControl", "Objective_okBtn")
    close = ("objectivePanel", "Canvas", "hide")
    typed = w("BriefingText", rect(pos=(0, 40), size=(880, 300)), [
        text("", 52, "middleCenter", WHITE, fit=True),
        comp("typingTxt", {"okBtn": "objectiveOk"}),
        comp("AudioSource", {"clip": "typing", "loop": True, "volume": 0.6}),
    ])
    ok = w("OK", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(0, 40), size=(340, 140)),
           [image("button", AMBER), button([gc, close], key="Enter")],
           [label("Label", "OK", 60, stretch(), rgba=(0.1, 0.08, 0.02, 1))], id="objectiveOk", active=False)
    # Play shows only the top-right strip, so the briefing keeps the middle of the screen.
    return w("objectivePanel", stretch(), [image(None, DIM), comp("Canvas")], [
        w("Window", rect(size=(1000, 600)), [image("panel", PANEL)], [
            label("Title", "MISSION", 84, rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -30), size=(960, 100)),
                  rgba=AMBER),
            typed,
            ok,
        ]),
    ], id="objectivePanel", active=False)


def aim_overlay():
    """The lock-on marker, placed on the target's screen point by the launcher; outside the
    main HUD so that it stays on the target while the guided missiles fly."""
    return w("AimImage", rect(size=(190, 190)), [image("aim", (1, 1, 1, 1), raycast=False, enabled=False)],
             id="aimImage")


# ---- The flying car's speed slider, left of the road and lift buttons: bottom the slowest
# cruise, top its top speed. Uicontrol writes the cruise setting from it and shows the setting
# on it (the throttle keys move it too).
def cruise_slider():
    return w("CruiseSlider", rect(anchor=(1, 0), pivot=(1, 0), pos=(-330, 90), size=(130, 560)), [
        image("button", TOUCH),
        comp("Slider", {"value": 0.7, "minValue": 0, "maxValue": 1, "direction": "bottomToTop",
                        "fillRect": "cruiseFill", "handleRect": "cruiseHandle",
                        "onChange": [binding(UI, "Uicontrol", "Cruise")]}),
    ], [
        w("Fill", rect(amin=(0, 0), amax=(1, 0), pivot=(0.5, 0), size=(-36, 0)),
          [image("button", (1.0, 0.68, 0.12, 0.55), raycast=False)], id="cruiseFill"),
        w("Handle", rect(anchor=(0.5, 0), pivot=(0.5, 0.5), size=(150, 70)),
          [image("button", AMBER, raycast=False)], [label("Label", "SPEED", 28, stretch(), rgba=(0.1, 0.08, 0.02, 1))],
          id="cruiseHandle"),
        label("Top", "FAST", 30, rect(anchor=(0.5, 1), pivot=(0.5, 0), pos=(0, 40), size=(130, 40))),
        label("Bottom", "SLOW", 30, rect(anchor=(0.5, 0), pivot=(0.5, 1), pos=(0, -40), size=(130, 40))),
    ], id="cruiseSlider")
# ----


def flying_controls():
    ui = lambda op, arg=None: (UI, "Uicontrol", op, arg)
    arrows = []
    # Button plates with the arrow glyph on them, clear of the screen's edges.
    for name, sprite, op, pos in (("Up", "arrow_up", "Up", (300, 460)), ("Down", "arrow_down", "Down", (300, 120)),
                                  ("LeftArrow", "arrow_left", "Left", (130, 290)),
                                  ("RightArrow", "arrow_right", "Right", (470, 290))):
        arrows.append(w(name, rect(anchor=(0, 0), pivot=(0.5, 0.5), pos=pos, size=(160, 160)),
                        [image("button", TOUCH, enabled=False), press([ui(op, True)], [ui(op, False)])],
                        [w("Glyph", rect(size=(104, 104)), [image(sprite, SOFT, raycast=False)], active=False)],
                        id="arrow" + op))
    return w("FlyingControl", stretch(), children=[
        w("JoyBase", rect(anchor=(0, 0), pivot=(0.5, 0.5), pos=(270, 260), size=(360, 360)),
          [image("joystick_base", SOFT), comp("Joystick", {"horizontalAxis": "Mouse X", "verticalAxis": "Mouse Y",
                                                            "radius": 140, "deadZone": 0.05, "handle": "joyKnob"})],
          [w("JoyKnob", rect(size=(160, 160)), [image("joystick_knob", WHITE)], id="joyKnob")], id="joyBase"),
    ] + arrows + [
        w("RoadButtonFrame", rect(anchor=(1, 0), pivot=(1, 0), pos=(-60, 60), size=(230, 230)),
          [image("circle", AMBER)], [
              w("RoadButton", rect(size=(140, 140)), [image("car", (0.1, 0.08, 0.02, 1)),
                                                      button([(GC, "GameControl", "RoadButton")], key="F")])]),
        icon_button("ResetButton", "arrow_up", rect(anchor=(1, 0), pivot=(1, 0), pos=(-90, 330), size=(170, 170)),
                    [ui("PositionRest")], caption="LIFT", key="T"),
        cruise_slider(),
        icon_button("ControlsButton", "settings", rect(anchor=(0, 1), pivot=(0, 1), pos=(480, -40), size=(140, 140)),
                    [ui("pause2")]),
    ], id="flyingControl", active=False)


# ------------------------------------------------------------------ panels


# The rectangle advertisement of the end and pause panels takes 600 x 500 at the top left;
# the panels' windows sit right of centre so that it never covers their buttons or figures.
AD_CLEAR_X = 170
# They sit low, too, so that their top stays under the clock, the goal counters and the
# thieves' row.
TOP_HUD_CLEAR_Y = -114


def window(size=(1000, 680)):
    return rect(pos=(AD_CLEAR_X, TOP_HUD_CLEAR_Y), size=size)


def panel(name, id, title, title_rgba, body, size=(1000, 680)):
    return w(name, stretch(), [image(None, DIM)], [
        w("Window", window(size), [image("panel", PANEL)], [
            label("Title", title, 84, rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -34), size=(size[0] - 40, 100)),
                  rgba=title_rgba),
        ] + body),
    ], id=id, active=False)


def row(name, caption, value_id, y, sprite=None, value="0"):
    kids = [label("Caption", caption, 44, rect(anchor=(0.5, 0.5), pivot=(0, 0.5), pos=(-380, y), size=(360, 70)),
                  align="middleLeft", rgba=(0.8, 0.84, 0.9, 1)),
            label("Value", value, 56, rect(anchor=(0.5, 0.5), pivot=(1, 0.5), pos=(380, y), size=(380, 70)),
                  align="middleRight", id=value_id)]
    if sprite:
        kids.append(icon(sprite, 56, pos=(-20, y)))
    return w(name, stretch(), children=kids)


def end_panel_reason_line():
    return rect(anchor=(0.5, 1), pos=(0, -146), size=(900, 80))


def end_reason(suffix):
    """Where the win panel has its stars, the failed and time-over panels say why the level
    ended: the failed panel's line is set by the HUD from what the car touched."""
    if suffix == "over":
        return label("Reason", "Out of time", 54, end_panel_reason_line(), rgba=(1, 0.86, 0.8, 1))
    return label("Reason", "", 54, end_panel_reason_line(), rgba=(1, 0.86, 0.8, 1), id="failreason")


def end_panel(name, id, title, title_rgba, suffix, primary):
    ui = lambda op: (UI, "Uicontrol", op)
    body = []
    if suffix == "com":
        # Earned on the win (time left, coins taken): the HUD lights as many as were earned.
        for k, x in enumerate((-140, 0, 140)):
            body.append(w("Star", rect(anchor=(0.5, 1), pos=(x, -134 - (0 if k == 1 else 12)), size=(92, 92)),
                          [image("star_empty", (1, 1, 1, 0.5), raycast=False)], id="starcom%d" % k))
    else:
        body.append(end_reason(suffix))
    body += [
        label("Collected", "", 36, rect(pos=(0, 98), size=(900, 48)), id="collected" + suffix,
              rgba=(0.8, 0.84, 0.9, 1)),
        row("TimeRow", "TIME", "timetext" + suffix, 36),
        row("RewardRow", "REWARD", "totalreward" + suffix, -36, sprite="coin"),
        row("CashRow", "BALANCE", "totalcash" + suffix, -108, sprite="coin"),
        icon_button("Home", "home", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(-300, 30), size=(160, 160)),
                    [ui("Back_menu")]),
        icon_button("Restart", "restart", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(-110, 30), size=(160, 160)),
                    [ui("Restart_Button")], key="Enter" if primary == "restart" else None),
    ]
    if primary == "next":
        body.append(w("Next", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(200, 30), size=(340, 160)),
                      [image("button", AMBER), button([ui("Next_Button")], key="Enter")], [
                          label("Label", "NEXT", 56, rect(pos=(-40, 0), size=(200, 80)), rgba=(0.1, 0.08, 0.02, 1)),
                          icon("play", 72, (0.1, 0.08, 0.02, 1), pos=(100, 0))]))
    else:
        body[-1] = icon_button("Restart", "restart", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(200, 30), size=(340, 160)),
                               [ui("Restart_Button")], bg=AMBER, fg=(0.1, 0.08, 0.02, 1), key="Enter")
    # Taller than the pause panels: the line of what was collected sits between the stars
    # (or the reason) and the figures.
    return panel(name, id, title, title_rgba, body, size=(1000, 740))


def pause_panels():
    ui = lambda op: (UI, "Uicontrol", op)
    common = lambda: [
        icon_button("Home", "home", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(-300, 50), size=(160, 160)), [ui("Back_menu")]),
        icon_button("Restart", "restart", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(-110, 50), size=(160, 160)),
                    [ui("Restart_Button")]),
        w("Resume", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(200, 50), size=(340, 160)),
          [image("button", AMBER), button([ui("Resume_Button")], key="Enter")], [
              label("Label", "RESUME", 52, rect(pos=(-40, 0), size=(220, 80)), rgba=(0.1, 0.08, 0.02, 1)),
              icon("play", 72, (0.1, 0.08, 0.02, 1), pos=(115, 0))]),
    ]
    steering = [label("Hint", "STEERING", 40, rect(pos=(0, 140), size=(600, 60)), rgba=(0.8, 0.84, 0.9, 1))]
    for k, (sprite, caption, op) in enumerate((("steer_buttons", "BUTTONS", "Arrow_Button"),
                                               ("steer_wheel", "WHEEL", "Steering_Button"),
                                               ("steer_tilt", "TILT", "Tile_Button"))):
        steering.append(icon_button(caption.title(), sprite, rect(pos=(-260 + 260 * k, 20), size=(220, 180)),
                                    [ui(op)], caption=caption, icon_size=112,
                                    id="steerChoice" + caption.title()))
    flyopts = [label("Hint", "FLYING CONTROLS", 40, rect(pos=(0, 140), size=(600, 60)), rgba=(0.8, 0.84, 0.9, 1)),
               icon_button("Joystick", "joystick_base", rect(pos=(-150, 20), size=(240, 180)), [ui("joystickcontrol")],
                           caption="STICK", icon_size=100),
               icon_button("Arrows", "arrow_up", rect(pos=(150, 20), size=(240, 180)), [ui("Buttoncontrol")],
                           caption="ARROWS", icon_size=100)]
    return [
        panel("PausePanel", "pausepanel", "PAUSED", WHITE, steering + common()),
        panel("FlyingControlsPanel", "pause2pennel", "CONTROLS", WHITE, flyopts + common()),
        panel("PausePanel3", "pause3pennel", "PAUSED", WHITE, common()),
    ]


def rate_panel():
    ui = lambda op: (UI, "Uicontrol", op)
    stars = [w("Star", rect(pos=(-220 + 110 * k, 60), size=(96, 96)), [image("star", AMBER, raycast=False)])
             for k in range(5)]
    return w("RateUs", stretch(), [image(None, DIM)], [
        w("Window", window((900, 560)), [image("panel", PANEL)], [
            label("Title", "ENJOYING THE CHASE?", 64, rect(anchor=(0.5, 1), pivot=(0.5, 1), pos=(0, -40), size=(860, 90))),
        ] + stars + [
            text_button("NotNow", "NOT NOW", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(-190, 50), size=(320, 140)),
                        [ui("Not_Now_Button")]),
            w("Rate", rect(anchor=(0.5, 0), pivot=(0.5, 0), pos=(190, 50), size=(320, 140)),
              [image("button", AMBER), button([ui("Like_Button")])],
              [label("Label", "RATE US", 48, stretch(), rgba=(0.1, 0.08, 0.02, 1))]),
        ]),
    ], id="rateuspanel", active=False)


def placeholders():
    import chase  # the chase briefing and HUD live with the rest of the chase content
    """Pieces the helicopter and chase modes fill in: kept here so that every field of the
    level switchboard names an object."""
    return chase.hud_pieces()


def briefings():
    """The two modes' briefings: after the fade in drawing order, so they stand bright over
    the dimmed scene (a canvas under the HUD's canvas draws in the HUD's order)."""
    import chase
    return [objective_panel(), chase.briefing_panel()]


def road_canvas():
    ui_fields = {
        "gamecompletepanel": "gamecompletepanel", "gameoverpanel": "gameoverpanel",
        "timecompletepanel": "timecompletepanel", "pausepanel": "pausepanel", "rateuspanel": "rateuspanel",
        "pause2pennel": "pause2pennel", "pause3pennel": "pause3pennel",
        "joybase": "joyBase", "joystick": "joyKnob", "left": "arrowLeft", "right": "arrowRight",
        "up": "arrowUp", "down": "arrowDown",
        "gamescoretext": "gamescore",
        "timetextcom": "timetextcom", "timetextfail": "timetextfail", "timetextover": "timetextover",
        "totalcashcom": "totalcashcom", "totalcashfail": "totalcashfail", "totalcashover": "totalcashover",
        "totalrewardcom": "totalrewardcom", "totalrewardfail": "totalrewardfail",
        "totalrewardover": "totalrewardover",
        "Music": "music", "clickbutton": "clickSound", "counting": "countingSound", "clikbtn": "click",
        "failreasontext": "failreason",
        "messages": ["txtcheckpoint"],
        "steeringchoices": ["steerChoiceButtons", "steerChoiceWheel", "steerChoiceTilt"],
        "cruiseslider": "cruiseSlider",
        "levelcoinstext": "levelcoins",
        "coinpopups": "coinPopups", "timer": "clockPanel",
        "stars": ["starcom0", "starcom1", "starcom2"],
        "collectedcom": "collectedcom", "collectedfail": "collectedfail", "collectedover": "collectedover",
    }
    main = w("MainHud", stretch(), children=[top_bar(), speedometer(), road_controls(), flying_controls(),
                                              heli_controls(), target_indicators(), coin_popups()],
             id="mainHud")
    fading = w("Fading", stretch(), [image("white", (0.02, 0.03, 0.06, 0), raycast=False),
                                     comp("FadeOverlay", {"duration": 0.25, "targetAlpha": 0.5})],
               id="fading", active=False)
    kids = [main, aim_overlay()] + placeholders() + [fading] + briefings() + pause_panels() + [
        end_panel("LevelComplete", "gamecompletepanel", "LEVEL COMPLETE", AMBER, "com", "next"),
        end_panel("LevelFailed", "gameoverpanel", "LEVEL FAILED", RED, "fail", "restart"),
        end_panel("TimeOver", "timecompletepanel", "TIME OVER", RED, "over", "restart"),
        rate_panel(),
    ]
    return node("RoadCanvas", id="RoadCanvas", comps=[comp("Canvas"), comp("Uicontrol", ui_fields)], children=kids)


def minimap_canvas():
    return node("Hud_nav_canvas", id="Hud_nav_canvas", comps=[comp("Canvas", {"sortOrder": -1})], children=[
        w("Hud_nav_System", rect(anchor=(0, 0), pivot=(0, 0), pos=(40, 540), size=(280, 280)),
          [image("circle", (0.06, 0.08, 0.12, 0.72), raycast=False),
           comp("Minimap", {"playerTag": "Roadcar", "range": 260, "otherPlayerTag": "flyingcar",
                            "round": True, "edgeSprite": "arrow_up", "shapeLayer": "mapStreets"})], [
              # Streets and water go under the ring, the player and the markers.
              w("Streets", stretch(), id="mapStreets"),
              w("Ring", rect(size=(280, 280)), [image("circle", (1, 1, 1, 0.12), raycast=False)]),
              w("Player", rect(size=(44, 44)), [image("arrow_up", AMBER, raycast=False)]),
          ], id="Hud_nav_System"),
    ])
