// A late-bound client: creates the effect by its ProgID and speaks to it only by property name,
// through the registered type library. Run by cscript after `vemra-host register`; the exit
// status is the number of failed checks.
var failures = 0;

function check(what, got, expected) {
    if (got === expected) return;
    WScript.Echo("FAILED " + what + ": got " + got + ", expected " + expected);
    failures++;
}

var effect = new ActiveXObject("VemraKalidor.Effect");

// The defaults, as the 32-bit floats they are (0.1 is the float nearest it).
check("Frequency default", effect.Frequency, 100);
check("QWidth default", effect.QWidth, 0.10000000149011612);
var unity = ["LowGain", "MidGain", "HighGain", "LowDist", "MidDist", "HighDist", "OutGain"];
for (var i = 0; i < unity.length; i++) check(unity[i] + " default", effect[unity[i]], 1);

// Every property written and read back by name; the values are exact in single precision.
var values = {
    Frequency: 2500.5, QWidth: 0.25, LowGain: 1.5, MidGain: 3.25, HighGain: 0.125,
    LowDist: 2, MidDist: 0.75, HighDist: 4.5, OutGain: 0.5
};
for (var name in values) effect[name] = values[name];
for (var name in values) check(name + " read back", effect[name], values[name]);

// A value passed as a string is converted by the automation layer, and rounded to a float.
effect.MidGain = "2.5";
check("MidGain from a string", effect.MidGain, 2.5);
effect.OutGain = "0.1";
check("OutGain from a string", effect.OutGain, 0.10000000149011612);

// An unknown property is an error, and changes nothing.
var refused = false;
try {
    effect.Loudness = 3;
} catch (e) {
    refused = true;
}
check("writing an unknown property raises an error", refused, true);
check("MidGain after the refused write", effect.MidGain, 2.5);

if (failures == 0) WScript.Echo("all checks passed");
WScript.Quit(failures);
