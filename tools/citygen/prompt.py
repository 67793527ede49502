"""The "turn your phone" screen that every scene carries: a canvas above all the others
whose PortraitPrompt shows its full screen while the window is taller than wide, as the
browser page's own prompt does."""

from scene import comp, node
from hud import WHITE, image, label, rect, stretch, w

BACKGROUND = (0.043, 0.082, 0.188, 1.0)  # the page's #0b1530
INK = (0.957, 0.945, 0.91, 1.0)            # the page's #f4f1e8


def portrait_prompt():
    # In a tall window the 1920-wide layout is the short side: sizes here read large.
    phone = [
        w("Phone", rect(pos=(0, 330), size=(300, 490)), [image("panel", INK, raycast=False)],
          id="portraitPhone"),
        w("PhoneScreen", rect(pos=(0, 330), size=(252, 442)), [image("panel", BACKGROUND, raycast=False)],
          id="portraitPhoneScreen"),
    ]
    screen = w("TurnYourPhone", stretch(), [image("white", BACKGROUND)], phone + [
        label("Title", "Turn your phone", 150, rect(pos=(0, -100), size=(1800, 200)), rgba=INK),
        label("Hint", "The city is played in landscape", 76, rect(pos=(0, -260), size=(1800, 110)),
              rgba=(INK[0], INK[1], INK[2], 0.75), bold=False),
    ], id="portraitPrompt", active=False)
    return node("PortraitCanvas", comps=[
        comp("Canvas", {"sortOrder": 50}),
        comp("PortraitPrompt", {"prompt": "portraitPrompt",
                                "turning": ["portraitPhone", "portraitPhoneScreen"]}),
    ], children=[screen])
