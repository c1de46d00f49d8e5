#pragma once
// Directions of a light source or a view: between the geographic convention (azimuth clockwise
// from north, degrees) and the mathematical one (azimuth counter-clockwise from east, radians),
// as unit vectors, and interpolated between two directions.

extern "C" {

// Azimuth counter-clockwise from the x axis (east) and elevation up from the horizontal plane,
// both in radians.
struct Polar3d {
    double azimuth;
    double elevation;
};

// x towards azimuth 0 (east), y towards azimuth pi/2 (north), z up.
struct Vector3d {
    double x;
    double y;
    double z;
};

// Geographic azimuth in [0, 360] degrees (north is 360, not 0); elevation in degrees, unwrapped.
void geom_az_el_to_geog(double azimuth, double elevation, double *geog_azimuth,
                        double *geog_elevation);
// Mathematical azimuth in [0, 2 pi] radians (east is 2 pi, not 0); elevation in radians.
void geog_az_el_to_geom(double geog_azimuth, double geog_elevation, double *azimuth,
                        double *elevation);

Vector3d polar3d_to_vector3d(Polar3d direction);
// The vector must have unit length; the azimuth comes back in [0, 2 pi).
Polar3d vector3d_to_polar3d(Vector3d vector);
// Per axis a + (b - a) * weight, normalised to unit length. Two exactly opposite vectors at
// weight one half have no direction between them: the result is then a itself.
Vector3d interpolate_vector3d(Vector3d a, Vector3d b, double wx, double wy, double wz);
// Along the chord between the two unit vectors, not the great circle.
Polar3d interpolate_polar3d(Polar3d p0, Polar3d p1, double t);

// 9999999.0 where the tangent is 0 or not a number.
double cot(double angle);

} // extern "C"
