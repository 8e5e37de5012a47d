// Console commands that run the content tools on a model of the data tree. Each reads the
// model through the mounted file systems and writes its result under the write folder:
//
//     MODELMERGE Meshes\Car.QZM Meshes\CarMerged.QZM       one vertex group, welded per batch
//     MODELMERGELEAFS Meshes\Tree.QZM Meshes\Tree2.QZM     the same; LEAFS parts unwelded
//     MODELEXPORTWII Meshes\Car.QZM Wii\Car.QZM            the big-endian display-list file
//     MODELREDUCE Meshes\Car.QZM 0.25 Meshes\CarLow.QZM    a quarter of the vertices kept
//
// The words (MODELREDUCE's fraction is a decimal from 0 to 1) are separated by blanks, so names
// with blanks cannot be given. Every run logs one line: what it wrote, or why it wrote nothing.
#pragma once

class qzEngine;

void RegisterModelToolCommands(qzEngine& engine);
