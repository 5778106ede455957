#!/usr/bin/env python3
"""Writes schulbuero-3b.csv: a class list as a school office program exports it (Windows-1252,
semicolons, CR LF, the office's own headings), 25 pupils with German names, some with umlauts
and ß. Run it again to make the same file: nothing in it is random."""
import pathlib

HEADINGS = ["Nachname", "Vorname", "Geburtsdatum", "Geschlecht", "Straße", "PLZ", "Ort", "Konfession"]
PUPILS = [
    ("Bäcker", "Lena", "w"), ("Schröder", "Jonas", "m"), ("Weiß", "Emma", "w"), ("Müller", "Paul", "m"),
    ("Öztürk", "Elif", "w"), ("Groß", "Felix", "m"), ("Krüger", "Mia", "w"), ("Hoffmann", "Leon", "m"),
    ("Köhler", "Hannah", "w"), ("Wagner", "Lukas", "m"), ("Jäger", "Sophie", "w"), ("Schulz", "Ben", "m"),
    ("Böhm", "Marie", "w"), ("Neumann", "Finn", "m"), ("Fuchs", "Lea", "w"), ("Zimmermann", "Noah", "m"),
    ("Lange", "Clara", "w"), ("Schäfer", "Elias", "m"), ("Brandt", "Ida", "w"), ("Hübner", "Jakob", "m"),
    ("Kühn", "Frieda", "w"), ("Vogel", "Anton", "m"), ("Sauer", "Greta", "w"), ("Engel", "Mattis", "m"),
    ("Löwe", "Zoë", "w"),
]
STREETS = ["Hauptstraße", "Schulweg", "Am Mühlbach", "Lindenallee", "Gartenstraße"]
RELIGIONS = ["ev.", "rk.", "ohne", "islam.", "ev."]


def main():
    lines = [";".join(HEADINGS)]
    for i, (name, first, gender) in enumerate(PUPILS):
        born = f"{1 + i % 28:02d}.{1 + i % 12:02d}.{2017 + i % 2}"
        street = f"{STREETS[i % len(STREETS)]} {3 + 2 * i}"
        lines.append(";".join([name, first, born, gender, street, "01067", "Dresden", RELIGIONS[i % len(RELIGIONS)]]))
    out = pathlib.Path(__file__).with_name("schulbuero-3b.csv")
    out.write_bytes(("\r\n".join(lines) + "\r\n").encode("cp1252"))


if __name__ == "__main__":
    main()
