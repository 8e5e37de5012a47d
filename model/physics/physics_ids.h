// The physics library's object handles, named without its headers, so that the physics
// layer's own headers can be included anywhere in the engine.
#pragma once

struct dxBody;
struct dxGeom;
struct dxJoint;
struct dxJointGroup;
struct dxSpace;
struct dxTriMeshData;
struct dxWorld;
struct dContact;
