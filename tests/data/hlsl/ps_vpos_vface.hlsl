// Pixel position and facing.
float4 main(float2 vpos : VPOS, float face : VFACE) : COLOR {
    float checker = fmod(floor(vpos.x) + floor(vpos.y), 2);
    return float4(checker, face > 0 ? 1 : 0, 0, 1);
}
