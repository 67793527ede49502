#!/usr/bin/env python3
"""Generates the gameplay scene content/scenes/City.json and its templates.

    python3 tools/citygen/citygen.py            # writes into content/
    python3 tools/citygen/citygen.py --out DIR  # writes DIR/scenes/City.json, DIR/templates/

The output is deterministic: the same generator writes the same bytes. Run it by hand after
changing the city, the vehicles, the levels or the HUD, and commit what it writes.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import chase as CH  # noqa: E402
import city as C  # noqa: E402
import heli as H  # noqa: E402
import hud  # noqa: E402
import levels as LV  # noqa: E402
import mapshapes as MS  # noqa: E402
import prompt  # noqa: E402
import vehicles as V  # noqa: E402
from scene import (comp, count_objects, inst, node, write_document, write_template)  # noqa: E402

VEHICLES = len(V.SPECS)


def pickup_scene_fields():
    return {"Pickup": {"checkpointtext": "checkpointCount", "destroyTxt": "destroyCount",
                       "pickupsource": "coinSound", "checkpointsource": "checkpointSound",
                       "txtcheckpoint": "txtcheckpoint"}}


def player_vehicles():
    start = LV.START
    kids = []
    for v in range(VEHICLES):
        kids.append(node("Vehicle%d" % v, children=[
            inst("Car%d" % v, name="Roadcar%d" % v, id="car%d" % v, active=False, pos=start,
                 fields=pickup_scene_fields()),
            inst("ToAir%d" % v, name="ToAir%d" % v, id="toair%d" % v, active=False, pos=start),
            inst("FlyingCar%d" % v, name="FlyingCar%d" % v, id="fly%d" % v, active=False, pos=start,
                 fields=pickup_scene_fields()),
            inst("ToRoad%d" % v, name="ToRoad%d" % v, id="toroad%d" % v, active=False, pos=start),
        ]))
    return node("PlayerVehicles", children=kids)


def heli_scene_fields():
    f = pickup_scene_fields()
    f["HelicopterController"] = {"HeliControl": "heliStick", "UpDwon": "upDwon"}
    f["distancecheckingAi"] = {"aimimg": "aimImage", "cam": "heliCamTarget"}
    return f


def mode_slots(town):
    """Per-vehicle and per-level places of the helicopter and chase modes."""
    start = LV.START
    heli = []
    for v in range(VEHICLES):
        heli.append(inst("Heli%d" % v, name="Heli%d" % v, id="heli%d" % v, active=False, pos=start,
                         fields=heli_scene_fields()))
        heli.append(inst("ToHeli%d" % v, name="ToHeli%d" % v, id="helianim%d" % v, active=False, pos=start))
        heli.append(inst("HeliToCar%d" % v, name="HeliToCar%d" % v, id="helitocar%d" % v, active=False,
                         pos=start))
    loops = CH.thief_loops()
    return node("ModeSlots", children=[
        node("Helicopters", children=heli),
        # ---- Chase mode: chase cars, levels, traffic, thief slots, the cut-scene set.
        CH.chase_cars(),
        H.heli_ai(town, [LV.car_destroy(k) for k in range(LV.LEVELS)]),
        CH.chase_levels(),
        CH.traffic(loops),
        CH.thief_slots(loops),
        CH.cutscene_set(),
        CH.cutscene_camera(),
        # ----
        # The helicopter camera: the rig switched on at take-off, and its follow camera.
        node("HeliCam", id="heliCam", active=False, children=[
            node("HeliCamTarget", id="heliCamTarget", pos=(start[0], 6, start[2] - 14), comps=[
                comp("Camera", {"fieldOfView": 62, "near": 0.3, "far": 1500}),
                comp("HeliFollowCamera", {"offset": [0, 3.8, -11.5], "lookAhead": 8, "followSmoothing": 0.22,
                                          "turnSmoothing": 0.35}),
            ]),
        ]),
    ])


def cameras():
    start = LV.START
    return [
        node("RoadCamera", id="RoadCamera", tag="MainCamera", pos=(start[0], 3, start[2] - 7), comps=[
            comp("Camera", {"fieldOfView": 60, "near": 0.3, "far": 1500}),
            comp("CarCamera", {"targetTag": "Roadcar", "distance": 7, "height": 3, "lookAhead": 5,
                               "lookHeight": 1.2}),
        ]),
        node("MultipurposeCameraRig", id="MultipurposeCameraRig", tag="MainCamera", active=False,
             pos=(start[0], 5, start[2] - 14), comps=[
                 comp("Camera", {"fieldOfView": 62, "near": 0.3, "far": 1500}),
                 comp("AutoCam", {"targetTag": "flyingcar", "distance": 13, "height": 4.5, "lookAhead": 12,
                                  "lookHeight": 1.0}),
             ]),
    ]


def sounds():
    def src(name, id, clip=None, loop=False, awake=False, volume=1.0):
        f = {"playOnAwake": awake, "volume": volume}
        if clip:
            f["clip"] = clip
        if loop:
            f["loop"] = True
        return node(name, id=id, comps=[comp("AudioSource", f)])

    return node("LevelSounds", children=[
        src("Music", "music", "music_play", loop=True, awake=True, volume=1.0),
        src("CoinSound", "coinSound", volume=1.0),
        src("CheckpointSound", "checkpointSound", volume=1.0),
        src("ClickSound", "clickSound", volume=0.8),
        src("CountingSound", "countingSound", "counting", loop=True, volume=0.7),
        src("ExplosionSound", "explosionSound", volume=1.0),
    ])


def game_control(routes):
    ids = lambda fmt: [fmt % v for v in range(VEHICLES)]
    f = {
        "Roadcars": ids("car%d"),
        "animationplayer": ids("toair%d"),
        "flying": ids("fly%d"),
        "roadcarpos": ids("car%d/roadcarpos"),
        "roadcarpos1": ids("car%d/roadcarpos1"),
        "roadcarpos2": ids("car%d/roadcarpos2"),
        "roadanimation": ids("toroad%d"),
        "flycarpos": ids("fly%d/flycarpos"),
        "Levels": ["level%d" % k for k in range(LV.LEVELS)],
        "Levels1": ["heliLevel%d" % k for k in range(LV.LEVELS)],
        "Levels2": ["chaseLevel%d" % k for k in range(LV.LEVELS)],
        "helianimations": ids("helianim%d"),
        "helicontroller": ids("heli%d"),
        "heliTocar": ids("helitocar%d"),
        "flyheliPos": ids("heli%d/flyheliPos"),
        "chasecarController": ids("chasecar%d"),
        "chasepos": ids("chasepos%d"),
        "camTargetheli": ids("heli%d/camTargetheli"),
        "RoadCam": "RoadCamera",
        "flyingcam": "MultipurposeCameraRig",
        "RoadControl": "roadControl",
        "flyingcontrol": "flyingControl",
        "fading": "fading",
        "flyingbtn": "flyingbtn", "flyingbtnFrame": "flyingbtnFrame",
        "heliCam": "heliCam",
        "flyingcontrolheli": "flyingcontrolheli",
        "heliCamTarget": "heliCamTarget",
        "heliAi": "heliAi",
        "canvasMain": "mainHud",
        "aeroIcon": "aeroIcon",
        "aeroAi": "aeroAi",
        "carDestroyIcon": "carDestroyIcon",
        "objectivePanel": "objectivePanel",
        "chase_carDestroyIcon": "chaseIcon",
        "TrafficCars": "TrafficCars",
        "theif_car": "theif_car",  # the chase HUD, on with the play
        "Scene_car": "Scene_car",
        "mini_map": "Hud_nav_System",
        "Road_Camera": "RoadCamera",
        "Road_canvus_Controls": "roadControl",
        "Hud_nav_canvas": "Hud_nav_canvas",
        "Hud_nav_System": "Hud_nav_System",
        "objectivePanel_Mode3": "objectivePanel_Mode3",
        "cutscene_cam": "cutscene_cam",
        "charac1": "charac1", "charac2": "charac2", "charac3": "charac3", "charac4": "charac4",
        "charac5": "charac5",
        "theif_cars": ["thief%d" % k for k in range(13)],
        "traffic_cars": ["traffic%d" % k for k in range(13)],
        "cutscene_cars": ["cutscenecar%d" % k for k in range(13)],
        "characters": ["charac%d" % k for k in range(1, 6)],
        "joybase": "joyBase", "joystick": "joyKnob",
        "left": "arrowLeft", "right": "arrowRight", "up": "arrowUp", "down": "arrowDown",
        "total_check_point": "checkpointGoal",
        "totalcarsDestr": "destroyGoal",
        "totalchasecarcdestroy": "chaseGoal",
        "total_point": [len(r.checkpoints) for r in routes],
        "cardestroy": [LV.car_destroy(k) for k in range(LV.LEVELS)],
        "chasedestroy": [LV.chase_destroy(k) for k in range(LV.LEVELS)],
        "heli": "helicopter",
        "aero": "flying_car",
        "clips": "explosionSound",
        "blast": "explosion",
        "characSpr": ["criminal_%d" % k for k in range(5)],
    }
    return node("GameControl", id="gc", comps=[comp("GameControl", f)])


def build():
    town = C.City()
    city_roots = town.build()
    routes = LV.plan_all(town)
    for r in routes:
        assert len(r.checkpoints) == LV.goal(r.level), r.level
    level_groups = node("Levels", children=[LV.level_group(r) for r in routes])
    start = node("strpos", id="strpos", pos=LV.START)
    roots = [
        game_control(routes),
        node("City", children=city_roots),
        start,
        level_groups,
        LV.aero_ai(town),
        player_vehicles(),
        mode_slots(town),
    ] + cameras() + [
        sounds(),
        MS.map_shapes(),
        hud.minimap_canvas(),
        hud.road_canvas(),
        prompt.portrait_prompt(),
    ]
    templates = {}
    templates.update(C.templates())
    templates.update(V.templates())
    templates.update(LV.templates())
    templates.update(H.templates())
    templates.update(CH.templates())
    return roots, templates, routes, town


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "content"))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=default_out, help="content folder to write into")
    ap.add_argument("--report", action="store_true", help="print the checkpoints of every level")
    args = ap.parse_args()
    roots, templates, routes, town = build()
    os.makedirs(os.path.join(args.out, "scenes"), exist_ok=True)
    os.makedirs(os.path.join(args.out, "templates"), exist_ok=True)
    text = write_document(os.path.join(args.out, "scenes", "City.json"), roots,
                          comment="Generated by tools/citygen/citygen.py; edit the generator, not this file.")
    for name, root in sorted(templates.items()):
        write_template(os.path.join(args.out, "templates", name + ".json"), root)
    objects = sum(count_objects(r) for r in roots)
    print("City.json: %d objects, %d bytes; %d templates; %d lamps, %d trees, %d solids"
          % (objects, len(text.encode()), len(templates), town.lamp_count, town.tree_count, len(town.solids)))
    if args.report:
        for r in routes:
            print("level %2d: goal %2d, coins %2d" % (r.level, len(r.checkpoints), LV.coin_count(r.level)))
            for kind, p, yaw, d in r.checkpoints:
                print("   %-4s (%7.1f, %6.1f, %7.1f) facing %4.0f" % (kind, p[0], p[1], p[2], yaw))


if __name__ == "__main__":
    main()
